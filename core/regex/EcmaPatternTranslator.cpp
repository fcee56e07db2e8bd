// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/regex/EcmaPatternTranslator.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pel {

bool EcmaFlags::parse(const QString& text, EcmaFlags& out) {
  EcmaFlags f;
  for (QChar c : text) {
    bool* slot = nullptr;
    switch (c.unicode()) {
      case 'g': slot = &f.global; break;
      case 'i': slot = &f.ignoreCase; break;
      case 'm': slot = &f.multiline; break;
      case 's': slot = &f.dotAll; break;
      case 'u': slot = &f.unicode; break;
      case 'y': slot = &f.sticky; break;
      default: return false;
    }
    if (*slot) return false;
    *slot = true;
  }
  out = f;
  return true;
}

namespace ecma_translate {

using UnitRanges = std::vector<std::pair<uint, uint>>;
constexpr uint kMaxUnit = 0xFFFF;
// PCRE2 refuses larger repeat counts; the dialect has no smaller cap of its own.
constexpr qint64 kMaxRepeat = 65535;

UnitRanges normalised(UnitRanges r) {
  std::sort(r.begin(), r.end());
  UnitRanges out;
  for (const auto& [a, b] : r) {
    if (!out.empty() && a <= out.back().second + 1)
      out.back().second = std::max(out.back().second, b);
    else
      out.emplace_back(a, b);
  }
  return out;
}

UnitRanges complemented(const UnitRanges& in) {
  UnitRanges r = normalised(in), out;
  uint next = 0;
  for (const auto& [a, b] : r) {
    if (a > next) out.emplace_back(next, a - 1);
    next = b + 1;
  }
  if (next <= kMaxUnit) out.emplace_back(next, kMaxUnit);
  return out;
}

const UnitRanges& digitUnits() {
  static const UnitRanges r{{'0', '9'}};
  return r;
}
const UnitRanges& wordUnits() {
  static const UnitRanges r{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  return r;
}
// WhiteSpace and LineTerminator of the dialect, not PCRE2's narrower \s.
const UnitRanges& spaceUnits() {
  static const UnitRanges r{{0x09, 0x0D}, {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                            {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                            {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  return r;
}
const UnitRanges& lineTerminatorUnits() {
  static const UnitRanges r{{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}};
  return r;
}

QString hexUnit(uint c) { return QStringLiteral("\\x{%1}").arg(c, 0, 16); }

QString literalUnit(uint c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    return QString(QChar(char16_t(c)));
  return hexUnit(c);
}

QString classBody(const UnitRanges& r) {
  QString out;
  for (const auto& [a, b] : normalised(r)) {
    out += hexUnit(a);
    if (b != a) out += QLatin1Char('-') + hexUnit(b);
  }
  return out;
}

QString positiveClass(const UnitRanges& r) {
  if (r.empty()) return QStringLiteral("(?!)");
  return QLatin1Char('[') + classBody(r) + QLatin1Char(']');
}

QString negatedClass(const UnitRanges& r) {
  if (r.empty()) return QStringLiteral("[\\x{0}-\\x{ffff}]");
  return QStringLiteral("[^") + classBody(r) + QLatin1Char(']');
}

bool isAsciiWordChar(QChar c) {
  const char16_t u = c.unicode();
  return u < 128 && ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                     u == '_');
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isNameStart(QChar c) { return c == u'_' || c == u'$' || c.isLetter(); }
bool isNamePart(QChar c) { return isNameStart(c) || c.isDigit() || c.isMark(); }

struct ClassAtom {
  bool isSet = false;
  uint unit = 0;
  UnitRanges set;
};

class Translator {
public:
  Translator(const QString& pattern, const EcmaFlags& flags) : p_(pattern), f_(flags) {}

  EcmaTranslation run() {
    prescanGroups();
    if (parseDisjunction() && pos_ < p_.size()) fail(QStringLiteral("Unmatched ')'"), pos_);
    EcmaTranslation t;
    t.groupCount = groupCount_;
    t.groupNames = names_;
    t.hasNamedGroups = hasNamed_;
    if (!error_.isEmpty()) {
      t.error = error_;
      t.errorOffset = errorPos_;
    } else {
      t.pcre = out_;
    }
    return t;
  }

private:
  const QString& p_;
  EcmaFlags f_;
  qsizetype pos_ = 0;
  QString out_;
  QString error_;
  qsizetype errorPos_ = -1;
  int groupCount_ = 0;
  int groupsOpened_ = 0;
  QStringList names_{QString()};
  bool hasNamed_ = false;

  bool fail(const QString& message, qsizetype at) {
    if (error_.isEmpty()) {
      error_ = message;
      errorPos_ = at;
    }
    return false;
  }
  bool atEnd(qsizetype k = 0) const { return pos_ + k >= p_.size(); }
  QChar peek(qsizetype k = 0) const { return atEnd(k) ? QChar() : p_.at(pos_ + k); }

  // Group numbers and names must be known before the body is read, since a
  // backreference may point forward.
  void prescanGroups() {
    bool inClass = false;
    for (qsizetype i = 0; i < p_.size(); ++i) {
      const QChar c = p_.at(i);
      if (c == u'\\') {
        ++i;
      } else if (inClass) {
        if (c == u']') inClass = false;
      } else if (c == u'[') {
        inClass = true;
      } else if (c == u'(') {
        if (i + 1 < p_.size() && p_.at(i + 1) == u'?') {
          if (i + 3 < p_.size() && p_.at(i + 2) == u'<' && p_.at(i + 3) != u'=' &&
              p_.at(i + 3) != u'!') {
            const qsizetype close = p_.indexOf(u'>', i + 3);
            ++groupCount_;
            names_.append(close < 0 ? QString() : p_.mid(i + 3, close - i - 3));
            hasNamed_ = true;
          }
        } else {
          ++groupCount_;
          names_.append(QString());
        }
      }
    }
  }

  bool parseDisjunction() {
    if (!parseAlternative()) return false;
    while (!atEnd() && peek() == u'|') {
      out_ += QLatin1Char('|');
      ++pos_;
      if (!parseAlternative()) return false;
    }
    return true;
  }

  bool parseAlternative() {
    while (!atEnd() && peek() != u'|' && peek() != u')')
      if (!parseTerm()) return false;
    return true;
  }

  // {n}, {n,}, {n,m} at `at`; fills the bounds and the length of the text.
  bool bracedQuantifierAt(qsizetype at, qint64& min, qint64& max, qsizetype& length) const {
    qsizetype k = at;
    if (k >= p_.size() || p_.at(k) != u'{') return false;
    ++k;
    auto readNumber = [&](qint64& value) {
      const qsizetype begin = k;
      value = 0;
      while (k < p_.size() && p_.at(k).unicode() >= '0' && p_.at(k).unicode() <= '9') {
        value = std::min<qint64>(value * 10 + (p_.at(k).unicode() - '0'), qint64(1) << 40);
        ++k;
      }
      return k > begin;
    };
    if (!readNumber(min)) return false;
    max = min;
    if (k < p_.size() && p_.at(k) == u',') {
      ++k;
      if (!readNumber(max)) max = -1;
    }
    if (k >= p_.size() || p_.at(k) != u'}') return false;
    length = k + 1 - at;
    return true;
  }

  bool quantifierAt(qsizetype at) const {
    if (at >= p_.size()) return false;
    const QChar c = p_.at(at);
    if (c == u'*' || c == u'+' || c == u'?') return true;
    qint64 a, b;
    qsizetype len;
    return bracedQuantifierAt(at, a, b, len);
  }

  bool parseTerm() {
    const qsizetype start = pos_;
    const QChar c = peek();
    bool quantifiable = true;
    switch (c.unicode()) {
      case '^':
        out_ += f_.multiline ? QStringLiteral("(?<!") + negatedClass(lineTerminatorUnits()) + u')'
                             : QStringLiteral("\\A");
        quantifiable = false;
        ++pos_;
        break;
      case '$':
        out_ += f_.multiline ? QStringLiteral("(?!") + negatedClass(lineTerminatorUnits()) + u')'
                             : QStringLiteral("\\z");
        quantifiable = false;
        ++pos_;
        break;
      case '\\':
        if (peek(1) == u'b' || peek(1) == u'B') {
          const QString w = positiveClass(wordUnits());
          out_ += peek(1) == u'b'
                      ? QStringLiteral("(?-i:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(w)
                      : QStringLiteral("(?-i:(?<=%1)(?=%1)|(?<!%1)(?!%1))").arg(w);
          quantifiable = false;
          pos_ += 2;
        } else if (!parseAtomEscape()) {
          return false;
        }
        break;
      case '(':
        if (!parseGroup(quantifiable)) return false;
        break;
      case '.':
        out_ += f_.dotAll ? negatedClass({}) : negatedClass(lineTerminatorUnits());
        ++pos_;
        break;
      case '[':
        if (!parseClass()) return false;
        break;
      case '*':
      case '+':
      case '?':
        return fail(QStringLiteral("Nothing to repeat"), start);
      case '{': {
        if (quantifierAt(pos_)) return fail(QStringLiteral("Nothing to repeat"), start);
        out_ += literalUnit('{');
        ++pos_;
        break;
      }
      default:
        out_ += literalUnit(c.unicode());
        ++pos_;
        break;
    }
    if (!quantifierAt(pos_)) return true;
    if (!quantifiable) return fail(QStringLiteral("Nothing to repeat"), pos_);
    const QChar q = peek();
    if (q == u'{') {
      qint64 min, max;
      qsizetype len;
      bracedQuantifierAt(pos_, min, max, len);
      if (max >= 0 && min > max)
        return fail(QStringLiteral("numbers out of order in {} quantifier"), pos_);
      if (min > kMaxRepeat || max > kMaxRepeat)
        return fail(QStringLiteral("Quantifier too large"), pos_);
      out_ += max < 0 ? QStringLiteral("{%1,}").arg(min)
              : max == min ? QStringLiteral("{%1}").arg(min)
                           : QStringLiteral("{%1,%2}").arg(min).arg(max);
      pos_ += len;
    } else {
      out_ += q;
      ++pos_;
    }
    if (peek() == u'?' && !atEnd()) {
      out_ += QLatin1Char('?');
      ++pos_;
    }
    // a**, a++ (possessive in PCRE2), a?+ ... are not the dialect's.
    if (quantifierAt(pos_)) return fail(QStringLiteral("Nothing to repeat"), pos_);
    return true;
  }

  bool parseGroup(bool& quantifiable) {
    const qsizetype start = pos_;
    if (peek(1) != u'?') {
      out_ += QLatin1Char('(');
      ++groupsOpened_;
      pos_ += 1;
    } else {
      const QChar k = peek(2);
      if (k == u':' || k == u'=' || k == u'!') {
        out_ += QStringLiteral("(?") + k;
        pos_ += 3;
      } else if (k == u'<' && (peek(3) == u'=' || peek(3) == u'!')) {
        out_ += QStringLiteral("(?<") + peek(3);
        quantifiable = false;
        pos_ += 4;
      } else if (k == u'<') {
        pos_ += 3;
        const qsizetype nameStart = pos_;
        if (atEnd() || !isNameStart(peek()))
          return fail(QStringLiteral("Invalid capture group name"), nameStart);
        while (!atEnd() && isNamePart(peek())) ++pos_;
        if (peek() != u'>' || atEnd())
          return fail(QStringLiteral("Invalid capture group name"), nameStart);
        const QString name = p_.mid(nameStart, pos_ - nameStart);
        ++pos_;
        ++groupsOpened_;
        if (names_.indexOf(name) != groupsOpened_)
          return fail(QStringLiteral("Duplicate capture group name"), nameStart);
        out_ += QLatin1Char('(');
      } else {
        return fail(QStringLiteral("Invalid group"), start);
      }
    }
    if (!parseDisjunction()) return false;
    if (atEnd() || peek() != u')') return fail(QStringLiteral("Unterminated group"), start);
    out_ += QLatin1Char(')');
    ++pos_;
    return true;
  }

  void emitSet(const UnitRanges& set) {
    // The dialect's class escapes are ASCII or caseless already; PCRE2's
    // Unicode case folding would add e.g. U+212A to a class holding 'k'.
    out_ += f_.ignoreCase ? QStringLiteral("(?-i:") + positiveClass(set) + u')'
                          : positiveClass(set);
  }

  // \d \D \w \W \s \S as unit sets; false for any other letter.
  static bool classEscapeSet(QChar c, UnitRanges& out) {
    switch (c.unicode()) {
      case 'd': out = digitUnits(); return true;
      case 'D': out = complemented(digitUnits()); return true;
      case 'w': out = wordUnits(); return true;
      case 'W': out = complemented(wordUnits()); return true;
      case 's': out = spaceUnits(); return true;
      case 'S': out = complemented(spaceUnits()); return true;
      default: return false;
    }
  }

  static int controlEscape(QChar c) {
    switch (c.unicode()) {
      case 'f': return 0x0C;
      case 'n': return 0x0A;
      case 'r': return 0x0D;
      case 't': return 0x09;
      case 'v': return 0x0B;
      default: return -1;
    }
  }

  // Escapes shared by atoms and classes that stand for one code unit:
  // \cX \0 \xHH \uHHHH (\u{...} with u). pos_ is on the backslash.
  // Returns 1 when consumed, 0 when not such an escape, -1 on error.
  int unitEscape(uint& unit, bool& pair, uint& low) {
    const qsizetype start = pos_;
    const QChar c = peek(1);
    pair = false;
    if (const int ctl = controlEscape(c); ctl >= 0) {
      unit = uint(ctl);
      pos_ += 2;
      return 1;
    }
    if (c == u'c') {
      if (!isAsciiLetter(peek(2)) || atEnd(2)) return fail(QStringLiteral("Invalid escape"), start), -1;
      unit = peek(2).unicode() % 32;
      pos_ += 3;
      return 1;
    }
    if (c == u'0') {
      if (!atEnd(2) && peek(2).isDigit() && peek(2).unicode() < 128)
        return fail(QStringLiteral("Invalid decimal escape"), start), -1;
      unit = 0;
      pos_ += 2;
      return 1;
    }
    if (c == u'x') {
      const int h = hexValue(peek(2)), l = hexValue(peek(3));
      if (atEnd(3) || h < 0 || l < 0) return fail(QStringLiteral("Invalid escape"), start), -1;
      unit = uint(h * 16 + l);
      pos_ += 4;
      return 1;
    }
    if (c == u'u') {
      if (f_.unicode && peek(2) == u'{') {
        qsizetype k = pos_ + 3;
        uint cp = 0;
        while (k < p_.size() && hexValue(p_.at(k)) >= 0 && cp <= 0x10FFFF)
          cp = cp * 16 + uint(hexValue(p_.at(k++)));
        if (k == pos_ + 3 || k >= p_.size() || p_.at(k) != u'}' || cp > 0x10FFFF)
          return fail(QStringLiteral("Invalid Unicode escape"), start), -1;
        pos_ = k + 1;
        if (cp > 0xFFFF) {
          pair = true;
          unit = 0xD800 + ((cp - 0x10000) >> 10);
          low = 0xDC00 + ((cp - 0x10000) & 0x3FF);
        } else {
          unit = cp;
        }
        return 1;
      }
      uint v = 0;
      for (int k = 2; k < 6; ++k) {
        const int h = atEnd(k) ? -1 : hexValue(peek(k));
        if (h < 0) return fail(QStringLiteral("Invalid Unicode escape"), start), -1;
        v = v * 16 + uint(h);
      }
      unit = v;
      pos_ += 6;
      return 1;
    }
    return 0;
  }

  bool parseAtomEscape() {
    const qsizetype start = pos_;
    if (atEnd(1)) return fail(QStringLiteral("\\ at end of pattern"), start);
    const QChar c = peek(1);
    UnitRanges set;
    if (classEscapeSet(c, set)) {
      emitSet(set);
      pos_ += 2;
      return true;
    }
    uint unit = 0, low = 0;
    bool pair = false;
    const int r = unitEscape(unit, pair, low);
    if (r < 0) return false;
    if (r > 0) {
      out_ += pair ? QStringLiteral("(?:") + hexUnit(unit) + hexUnit(low) + u')' : literalUnit(unit);
      return true;
    }
    if (c.unicode() >= '1' && c.unicode() <= '9') {
      qsizetype k = pos_ + 1;
      qint64 n = 0;
      while (k < p_.size() && p_.at(k).unicode() >= '0' && p_.at(k).unicode() <= '9') {
        n = std::min<qint64>(n * 10 + (p_.at(k).unicode() - '0'), 1 << 20);
        ++k;
      }
      if (n > groupCount_) return fail(QStringLiteral("Invalid backreference"), start);
      out_ += QStringLiteral("\\g{%1}").arg(n);
      pos_ = k;
      return true;
    }
    if (c == u'k') {
      if (!hasNamed_ || peek(2) != u'<') return fail(QStringLiteral("Invalid named reference"), start);
      const qsizetype close = p_.indexOf(u'>', pos_ + 3);
      if (close < 0) return fail(QStringLiteral("Invalid named reference"), start);
      const QString name = p_.mid(pos_ + 3, close - pos_ - 3);
      const int index = name.isEmpty() ? -1 : int(names_.indexOf(name));
      if (index <= 0) return fail(QStringLiteral("Invalid named capture referenced"), start);
      out_ += QStringLiteral("\\g{%1}").arg(index);
      pos_ = close + 1;
      return true;
    }
    // \A \Z \z \G \Q \p \h ... are PCRE2's, not the dialect's.
    if (isAsciiWordChar(c)) return fail(QStringLiteral("Invalid escape"), start);
    out_ += literalUnit(c.unicode());
    pos_ += 2;
    return true;
  }

  bool parseClassAtom(ClassAtom& atom) {
    const qsizetype start = pos_;
    const QChar c = peek();
    if (c != u'\\') {
      atom.unit = c.unicode();
      ++pos_;
      return true;
    }
    if (atEnd(1)) return fail(QStringLiteral("\\ at end of pattern"), start);
    const QChar e = peek(1);
    if (classEscapeSet(e, atom.set)) {
      atom.isSet = true;
      pos_ += 2;
      return true;
    }
    if (e == u'b' || e == u'-') {
      atom.unit = e == u'b' ? 0x08 : '-';
      pos_ += 2;
      return true;
    }
    uint low = 0;
    bool pair = false;
    const int r = unitEscape(atom.unit, pair, low);
    if (r < 0) return false;
    if (r > 0) {
      if (pair) return fail(QStringLiteral("Astral character in class is not supported"), start);
      return true;
    }
    if (isAsciiWordChar(e)) return fail(QStringLiteral("Invalid class escape"), start);
    atom.unit = e.unicode();
    pos_ += 2;
    return true;
  }

  bool parseClass() {
    const qsizetype start = pos_;
    ++pos_;
    const bool negated = peek() == u'^' && !atEnd();
    if (negated) ++pos_;
    UnitRanges user, escapes;
    for (;;) {
      if (atEnd()) return fail(QStringLiteral("Unterminated character class"), start);
      if (peek() == u']') {
        ++pos_;
        break;
      }
      ClassAtom a;
      if (!parseClassAtom(a)) return false;
      if (peek() == u'-' && !atEnd(1) && peek(1) != u']') {
        const qsizetype dash = pos_;
        ++pos_;
        ClassAtom b;
        if (!parseClassAtom(b)) return false;
        if (a.isSet || b.isSet) return fail(QStringLiteral("Invalid character class"), dash);
        if (a.unit > b.unit)
          return fail(QStringLiteral("Range out of order in character class"), dash);
        user.emplace_back(a.unit, b.unit);
      } else if (a.isSet) {
        escapes.insert(escapes.end(), a.set.begin(), a.set.end());
      } else {
        user.emplace_back(a.unit, a.unit);
      }
    }
    if (!f_.ignoreCase || escapes.empty()) {
      UnitRanges all = user;
      all.insert(all.end(), escapes.begin(), escapes.end());
      out_ += negated ? negatedClass(all) : positiveClass(all);
    } else if (user.empty()) {
      out_ += QStringLiteral("(?-i:") + (negated ? negatedClass(escapes) : positiveClass(escapes)) +
              u')';
    } else if (!negated) {
      out_ += QStringLiteral("(?:") + positiveClass(user) + QStringLiteral("|(?-i:") +
              positiveClass(escapes) + QStringLiteral("))");
    } else {
      out_ += QStringLiteral("(?:(?!(?-i:") + positiveClass(escapes) + QStringLiteral("))") +
              negatedClass(user) + u')';
    }
    return true;
  }
};

}  // namespace ecma_translate

EcmaTranslation translateEcmaPattern(const QString& pattern, const EcmaFlags& flags) {
  return ecma_translate::Translator(pattern, flags).run();
}

}  // namespace pel
