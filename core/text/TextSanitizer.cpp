// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/TextSanitizer.h"

#include <QRegularExpression>

namespace pel {
namespace text_sanitizer_detail {

constexpr qsizetype kLogSafeMaxUnits = 300;

bool isControlKeepingBreaks(char32_t c) {
  return (c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

bool isAnyControl(char32_t c) { return c <= 0x1F || c == 0x7F; }

bool isInvisibleOrDirection(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

bool isPictograph(char32_t c) {
  return (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F000 && c <= 0x1FAFF) ||
         (c >= 0xE0020 && c <= 0xE007F);
}

// Walks the text code point by code point; `keep` decides per code point.
// A lone surrogate is handled as a code point of its own.
template <class Keep>
QString filterCodePoints(const QString& text, Keep keep) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  const QChar* d = text.constData();
  for (qsizetype i = 0; i < n;) {
    char32_t c = d[i].unicode();
    qsizetype len = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < n && d[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(d[i], d[i + 1]);
      len = 2;
    }
    keep(c, d + i, len, out);
    i += len;
  }
  return out;
}

QString trimEcma(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isEcmaWhiteSpace(s.at(b).unicode())) ++b;
  while (e > b && isEcmaWhiteSpace(s.at(e - 1).unicode())) --e;
  return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// The patterns below are the JavaScript ones, written for PCRE2: \s spelled out
// as JavaScript's white-space class, and a multi-line $ as a look-ahead for any
// JavaScript line terminator (PCRE2's $ knows only \n).
#define PEL_JS_WS "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
#define PEL_JS_EOL "(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)"
#define PEL_PATH_START                                                                                     \
  "(?:(?<![A-Za-z0-9])[A-Za-z]:[\\\\/]|\\\\\\\\[^\\\\" PEL_JS_WS "'\"]|(?<![:/\\\\])/[^" PEL_JS_WS \
  "'\"/\\\\<>]+/)"

const QRegularExpression& quotedPathPattern() {
  static const QRegularExpression re(QStringLiteral("(['\"])" PEL_PATH_START "(?:(?!\\1(?:[" PEL_JS_WS
                                                    ",;:)\\]]|" PEL_JS_EOL "))[^\\n])*(\\1|" PEL_JS_EOL ")"));
  return re;
}

const QRegularExpression& unquotedPathPattern() {
  static const QRegularExpression re(
      QStringLiteral(PEL_PATH_START "[^\\n]*?(?=[" PEL_JS_WS "]*\\(OS Error|[ \\t]*" PEL_JS_EOL ")"));
  return re;
}

// A frame of our own sources in a stack trace: package, file, line.
const QRegularExpression& stackFramePattern() {
  static const QRegularExpression re(QStringLiteral("package:corvallo/([^" PEL_JS_WS ":)]+\\.(?:cpp|h)):(\\d+)"));
  return re;
}

#undef PEL_PATH_START
#undef PEL_JS_EOL
#undef PEL_JS_WS

template <class Replace>
QString replaceAll(const QString& text, const QRegularExpression& re, Replace replace) {
  QString out;
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  if (!it.hasNext()) return text;
  out.reserve(text.size());
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out.append(QStringView(text).mid(last, m.capturedStart() - last));
    replace(m, out);
    last = m.capturedEnd();
  }
  out.append(QStringView(text).mid(last));
  return out;
}

}  // namespace text_sanitizer_detail

using namespace text_sanitizer_detail;

bool isEcmaWhiteSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

QString clampCodePoints(const QString& text, qsizetype maximum) {
  if (maximum < 1) return QString();
  if (text.size() <= maximum) return text;  // never more code points than units
  qsizetype units = 0;
  for (qsizetype points = 0; units < text.size() && points < maximum; ++points) {
    const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                      text.at(units + 1).isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return units >= text.size() ? text : text.left(units);
}

QString sanitizeDisplayText(const QString& text, std::optional<qsizetype> maxCodePoints, bool trim) {
  QString out = filterCodePoints(text, [](char32_t c, const QChar* at, qsizetype len, QString& o) {
    if (!isControlKeepingBreaks(c) && !isInvisibleOrDirection(c)) o.append(at, len);
  });
  if (maxCodePoints) out = clampCodePoints(out, *maxCodePoints);
  if (trim) out = trimEcma(out);
  return out;
}

QString stripInvisibleCharacters(const QString& text) {
  return filterCodePoints(text, [](char32_t c, const QChar* at, qsizetype len, QString& o) {
    if (c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C)
      o.append(QLatin1Char(' '));
    else if (!isAnyControl(c) && !isInvisibleOrDirection(c) && !isPictograph(c))
      o.append(at, len);
  });
}

QString singleLineText(const QString& text, qsizetype maximum) {
  const QString stripped = stripInvisibleCharacters(text);
  QString folded;
  folded.reserve(stripped.size());
  bool inRun = false;
  for (QChar ch : stripped) {
    if (isEcmaWhiteSpace(ch.unicode())) {
      if (!inRun) folded.append(QLatin1Char(' '));
      inRun = true;
    } else {
      folded.append(ch);
      inRun = false;
    }
  }
  return trimEcma(clampCodePoints(trimEcma(folded), maximum));
}

QString logSafeText(const QString& text) {
  QString out = sanitizeDisplayText(text, std::nullopt, false);
  out = replaceAll(out, quotedPathPattern(), [](const QRegularExpressionMatch& m, QString& o) {
    o.append(m.capturedView(1));
    o.append(QLatin1String("<path>"));
    o.append(m.capturedView(2));
  });
  out = replaceAll(out, unquotedPathPattern(),
                   [](const QRegularExpressionMatch&, QString& o) { o.append(QLatin1String("<path>")); });
  if (out.size() > kLogSafeMaxUnits) {
    qsizetype cut = kLogSafeMaxUnits;
    if (out.at(cut - 1).isHighSurrogate() && out.at(cut).isLowSurrogate()) --cut;
    out.truncate(cut);
  }
  return out;
}

std::optional<QString> formatStackWhere(const std::optional<QString>& stackTrace) {
  if (!stackTrace) return std::nullopt;
  QStringList places;
  auto it = stackFramePattern().globalMatch(*stackTrace);
  while (it.hasNext() && places.size() < 3) {
    const QRegularExpressionMatch m = it.next();
    places.append(m.captured(1) + QLatin1Char(':') + m.captured(2));
  }
  if (places.isEmpty()) return std::nullopt;
  return places.join(QLatin1String(" < "));
}

}  // namespace pel
