/*
 * Parses an HTTP request head from a buffer that is read again from the start on each call, so
 * nothing is kept between calls. RequestHeadReadF splits lines at LF and checks the size limits
 * before the syntax, so an oversized head is refused even while it is still incomplete. It passes
 * the first line to RequestLineReadF, which checks the method, version and target and decodes the
 * path and query with fDecodeF. It then scans header lines up to the blank line, refusing any that
 * announces a body.
 */
#include "RequestHead.h"
#include <cctype>

namespace {

// Every refusal is built afresh here, so a refused head never carries the method, target or path
// that were read before the refusal.
TRequestHead RefusedF(int iStatus, std::string sWhy) {
  TRequestHead x;
  x.eState = EHeadState::Refused;
  x.iStatus = iStatus;
  x.sWhy = std::move(sWhy);
  return x;
}

bool fTokenCharF(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

int iHexF(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded (and '+' as a space in the query); false for a broken escape
// or a decoded NUL, which no key or path of ours contains.
bool fDecodeF(std::string_view s, bool fPlusIsSpace, std::string& sOut) {
  sOut.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // An escape needs two more characters: for a trailing "%4", i + 2 equals the size and
      // decoding fails instead of reading past the end.
      if (i + 2 >= s.size()) return false;
      const int h = iHexF(s[i + 1]), l = iHexF(s[i + 2]);
      if (h < 0 || l < 0) return false;
      // At most 255; "%2F" gives 2 * 16 + 15 = 47, a '/', so a decoded path can hold a slash that
      // the raw target showed as an escape.
      c = static_cast<char>(h * 16 + l);
      i += 2;
    } else if (c == '+' && fPlusIsSpace) {
      c = ' ';
    }
    // This is checked after decoding, so "%00" is refused; a raw NUL cannot get here because
    // RequestLineReadF rejects target bytes up to 0x20 first.
    if (c == '\0') return false;
    sOut += c;
  }
  return true;
}

std::string_view TrimF(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool fSameNameF(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Method, target and version; the result is Refused or Done (meaning: read).
TRequestHead RequestLineReadF(std::string_view sLine) {
  const size_t i1 = sLine.find(' ');
  const size_t i2 = i1 == std::string_view::npos ? i1 : sLine.find(' ', i1 + 1);
  if (i2 == std::string_view::npos || sLine.find(' ', i2 + 1) != std::string_view::npos)
    return RefusedF(400, "the request line is not METHOD TARGET VERSION");
  const std::string_view sMethod = sLine.substr(0, i1), sTarget = sLine.substr(i1 + 1, i2 - i1 - 1),
                         sVersion = sLine.substr(i2 + 1);
  if (sMethod.empty()) return RefusedF(400, "no method");
  for (char c : sMethod)
    if (!fTokenCharF(static_cast<unsigned char>(c))) return RefusedF(400, "the method is no token");
  // This order picks the most specific status: text that is not HTTP at all gives 400, HTTP/2
  // gives 505, and only a well-formed HTTP/1.x request with another method gets 405.
  if (sVersion.substr(0, 5) != "HTTP/") return RefusedF(400, "no HTTP version");
  if (sVersion != "HTTP/1.1" && sVersion != "HTTP/1.0") return RefusedF(505, "only HTTP/1.0 and HTTP/1.1 are served");
  if (sMethod != "GET" && sMethod != "HEAD") return RefusedF(405, "only GET and HEAD are served");
  if (sTarget.empty() || sTarget.front() != '/') return RefusedF(400, "the target is no path");
  for (char c : sTarget)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '#') return RefusedF(400, "the target has characters a URL cannot have");
  TRequestHead x;
  x.eState = EHeadState::Done;
  x.sMethod = sMethod;
  x.sTarget = sTarget;
  const size_t iQ = sTarget.find('?');
  if (!fDecodeF(sTarget.substr(0, iQ), false, x.sPath)) return RefusedF(400, "the path has a broken %-escape");
  std::string_view sQuery = iQ == std::string_view::npos ? std::string_view() : sTarget.substr(iQ + 1);
  while (!sQuery.empty()) {
    const size_t iAmp = sQuery.find('&');
    const std::string_view sPair = sQuery.substr(0, iAmp);
    sQuery = iAmp == std::string_view::npos ? std::string_view() : sQuery.substr(iAmp + 1);
    // Empty pairs from "a=1&&b=2" or a trailing '&' are skipped; a pair without '=', such as
    // "flag", gets an empty value that fHasParam still finds.
    if (sPair.empty()) continue;
    const size_t iEq = sPair.find('=');
    std::string sKey, sValue;
    if (!fDecodeF(sPair.substr(0, iEq), true, sKey) ||
        !fDecodeF(iEq == std::string_view::npos ? std::string_view() : sPair.substr(iEq + 1), true, sValue))
      return RefusedF(400, "the query has a broken %-escape");
    // emplace never replaces an existing key, so "s=A&s=B" keeps A.
    x.xParams.emplace(std::move(sKey), std::move(sValue));
  }
  return x;
}

}  // namespace

TRequestHead RequestHeadReadF(std::string_view xBytes, const TRequestLimits& xLimits) {
  // a line ends with LF, with or without the CR before it
  auto LineAtF = [&](size_t iFrom, size_t& iNext) -> std::string_view {
    const size_t iLf = xBytes.find('\n', iFrom);
    if (iLf == std::string_view::npos) return {};
    iNext = iLf + 1;
    std::string_view s = xBytes.substr(iFrom, iLf - iFrom);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  };
  size_t iPos = 0;
  // With no line end yet, the request line is refused with 414 once it alone exceeds iLineMax
  // (8193 bytes without LF under the defaults); otherwise the default head, which is Incomplete,
  // asks for more bytes.
  if (xBytes.find('\n') == std::string_view::npos) {
    if (xBytes.size() > xLimits.iLineMax) return RefusedF(414, "the request line is longer than " + std::to_string(xLimits.iLineMax) + " bytes");
    return {};
  }
  const std::string_view sLine = LineAtF(0, iPos);
  if (sLine.size() > xLimits.iLineMax) return RefusedF(414, "the request line is longer than " + std::to_string(xLimits.iLineMax) + " bytes");
  TRequestHead x = RequestLineReadF(sLine);
  if (x.eState == EHeadState::Refused) return x;
  const std::string sTooBig = "the head has more than " + std::to_string(xLimits.iHeaderLinesMax) + " header lines or " +
                              std::to_string(xLimits.iHeadMax) + " bytes";
  std::string_view sLength;
  for (int iLines = 0;; ++iLines) {
    if (xBytes.find('\n', iPos) == std::string_view::npos) {
      // the head goes on: refused already when it cannot end within the limits
      if (xBytes.size() > xLimits.iHeadMax || xBytes.size() - iPos > xLimits.iLineMax) return RefusedF(431, sTooBig);
      x.eState = EHeadState::Incomplete;
      return x;
    }
    const std::string_view s = LineAtF(iPos, iPos);
    // iPos is already past this line's LF, so the head up to here, line ends included, must fit
    // iHeadMax; the blank line is measured too.
    if (iPos > xLimits.iHeadMax || s.size() > xLimits.iLineMax) return RefusedF(431, sTooBig);
    if (s.empty()) break;
    // iLines counts the headers already accepted and the blank line breaks out before this test,
    // so exactly iHeaderLinesMax headers pass and one more gives 431.
    if (iLines >= xLimits.iHeaderLinesMax) return RefusedF(431, sTooBig);
    if (s.front() == ' ' || s.front() == '\t') return RefusedF(400, "a header line is folded");
    const size_t iColon = s.find(':');
    if (iColon == 0 || iColon == std::string_view::npos) return RefusedF(400, "a header line has no name");
    const std::string_view sName = s.substr(0, iColon), sValue = TrimF(s.substr(iColon + 1));
    for (char c : sName)
      if (!fTokenCharF(static_cast<unsigned char>(c))) return RefusedF(400, "a header name is no token");
    if (fSameNameF(sName, "Transfer-Encoding")) return RefusedF(413, "a request here has no body");
    if (fSameNameF(sName, "Content-Length")) {
      if (sValue.empty() || sValue.size() > 18) return RefusedF(400, "Content-Length is no number");
      for (char c : sValue)
        if (c < '0' || c > '9') return RefusedF(400, "Content-Length is no number");
      // At most 18 digits are allowed and they are only ever compared as text, never converted;
      // repeats must match exactly, so "0" twice passes but "0" with "00" gives 400.
      if (!sLength.empty() && sLength != sValue) return RefusedF(400, "two different Content-Length headers");
      sLength = sValue;
      if (sValue.find_first_not_of('0') != std::string_view::npos) return RefusedF(413, "a request here has no body");
    }
  }
  // Marks where the head ends in xBytes: "GET / HTTP/1.1\r\n\r\n" gives 18.
  x.iHeadSize = iPos;
  return x;
}
