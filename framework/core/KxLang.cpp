/*
 * Publishes the process-wide language service. A raw atomic pointer serves lock-free reads, while
 * a static shared_ptr keeps the service alive.
 */
#include "KxLang.h"
#include <atomic>

namespace {
std::atomic<ILang*> xLangPtr{nullptr};
std::shared_ptr<ILang>& LangHolder() {
  static std::shared_ptr<ILang> x;
  return x;
}
}  // namespace

ILang* xLangF() { return xLangPtr.load(std::memory_order_acquire); }

void LangSetP(std::shared_ptr<ILang> xNew) {
  xLangPtr.store(xNew.get(), std::memory_order_release);
  LangHolder() = std::move(xNew);
}
