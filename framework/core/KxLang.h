#pragma once
// The language service: every translatable text passes through it, looked up
// by its German wording.
#include <QObject>
#include <QString>
#include <memory>

class ILang {
public:
  virtual ~ILang() = default;
  virtual QString sTxtF(const QString& sTxtDe) = 0;
  virtual void TranslateP(QObject* xObj) = 0;
  virtual void SwitchLangP(quint16 wLang) = 0;
};

constexpr quint16 wLangGerman = 1031;
constexpr quint16 wLangEnglish = 1033;

// The neutral service: texts stay as they are, switching does nothing.
class TLangDummy : public ILang {
public:
  QString sTxtF(const QString& sTxtDe) override { return sTxtDe; }
  void TranslateP(QObject*) override {}
  void SwitchLangP(quint16) override {}
};

// The process-wide service (empty before start-up installs one). Readable
// from any thread; set on the main thread only.
ILang* xLangF();
void LangSetP(std::shared_ptr<ILang> xNew);
