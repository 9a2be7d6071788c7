#pragma once
// The head of an HTTP request as the quote server reads it from a client it
// does not trust: bounded in every dimension, read again from the start as
// more bytes arrive (a head is small), and refused with the status that says
// why as soon as it can no longer become a request the server answers.
#include <map>
#include <string>
#include <string_view>

struct TRequestLimits {
  size_t iLineMax = 8192;    // the request line (method, target, version)
  size_t iHeadMax = 32768;   // the whole head, request line and headers
  int iHeaderLinesMax = 100;
};

enum class EHeadState { Incomplete, Done, Refused };

struct TRequestHead {
  EHeadState eState = EHeadState::Incomplete;
  int iStatus = 0;    // when refused: 400, 405, 413, 414, 431 or 505
  std::string sWhy;   // when refused: in words, for the reply and the log
  std::string sMethod, sTarget, sPath;  // sTarget as sent, sPath decoded
  std::map<std::string, std::string> xParams;  // the query, decoded; the first of a repeated key
  size_t iHeadSize = 0;                         // bytes of the head, its blank line included

  bool fHasParam(const std::string& sKey) const { return xParams.count(sKey) != 0; }
  std::string sParam(const std::string& sKey) const {
    const auto it = xParams.find(sKey);
    return it == xParams.end() ? std::string() : it->second;
  }
};

// Reads the bytes received so far. The server answers GET and HEAD without a
// body only: any other method is 405, a body (Content-Length above 0, any
// Transfer-Encoding) 413, a request line longer than the limit 414, a head
// with too many or too long header lines 431, a version other than HTTP/1.x
// 505, anything malformed 400.
TRequestHead RequestHeadReadF(std::string_view xBytes, const TRequestLimits& xLimits = {});
