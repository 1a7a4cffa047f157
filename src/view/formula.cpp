#include "view/formula.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>

#include <sys/resource.h>

namespace {

const QChar endMarker(0);

// Shared by every parser on the stack, so that a reference chain and the
// parentheses inside its formulas count against one bound.
int nestingDepth = 0;
const char *outermostFrame = nullptr;
// How often an evaluation gave up at the bound.
quint64 boundReachedCount = 0;

// What the nesting may use of the thread's stack: frames are far larger in
// sanitizer or debug builds, so the depth bound alone cannot keep it safe.
std::ptrdiff_t stackBudget()
{
    static const std::ptrdiff_t budget = [] {
        constexpr std::ptrdiff_t fallback = 8 << 20;
        constexpr std::ptrdiff_t reserve = 1 << 20;
        rlimit limit{};
        std::ptrdiff_t size = fallback;
        if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            size = std::ptrdiff_t(std::min<rlim_t>(limit.rlim_cur, rlim_t(64) << 20));
        return std::max<std::ptrdiff_t>(size - reserve, size / 2);
    }();
    return budget;
}

class NestingGuard
{
public:
    NestingGuard()
    {
        if (nestingDepth++ == 0)
            outermostFrame = static_cast<const char *>(__builtin_frame_address(0));
    }
    ~NestingGuard() { --nestingDepth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool tooDeep() const
    {
        const char *here = static_cast<const char *>(__builtin_frame_address(0));
        return nestingDepth > FormulaParser::maxNestingDepth || outermostFrame - here > stackBudget();
    }
};

QChar charAt(const QString &expr, int pos)
{
    return pos < expr.size() ? expr.at(pos) : endMarker;
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Double;
}

bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

// One letter, then a row number 1 to 999 without leading zero.
bool isReference(QStringView token, int *row, int *column)
{
    if (token.size() < 2 || token.size() > 4)
        return false;
    // Only ASCII letters: some other letters have an ASCII upper case.
    const char16_t first = token.at(0).unicode();
    const bool lower = first >= u'a' && first <= u'z';
    if (!lower && !(first >= u'A' && first <= u'Z'))
        return false;
    if (token.at(1) == u'0')
        return false;
    int number = 0;
    for (const QChar ch : token.mid(1)) {
        if (!isAsciiDigit(ch))
            return false;
        number = number * 10 + (ch.unicode() - u'0');
    }
    *column = first - (lower ? u'a' : u'A');
    *row = number - 1;
    return true;
}

Q_NEVER_INLINE void applyOperator(QVariant &left, QChar op, const QVariant &right)
{
    if (!isNumber(left) || !isNumber(right)) {
        left = QVariant();
        return;
    }
    const double a = left.toDouble();
    const double b = right.toDouble();
    if (op == u'+')
        left = a + b;
    else if (op == u'-')
        left = a - b;
    else if (op == u'*')
        left = a * b;
    else if (b == 0.0)
        left = QVariant();
    else
        left = a / b;
}

Q_NEVER_INLINE void negate(QVariant &value)
{
    value = isNumber(value) ? QVariant(-value.toDouble()) : QVariant();
}

// Kept out of line: parsing recurses through reference lookups, and the
// conversion's locals would otherwise sit in every recursion frame.
QVariant Q_NEVER_INLINE tokenNumber(QStringView token)
{
    double number;
    if (textToNumber(token.toString(), &number))
        return number;
    return QVariant();
}

} // namespace

NestingWatch::NestingWatch() : m_outermost(nestingDepth == 0), m_reachedBefore(boundReachedCount) {}

bool NestingWatch::boundReached() const
{
    return boundReachedCount != m_reachedBefore;
}

FormulaParser::FormulaParser(const CellLookup &lookup) : lookup(lookup) {}

// The parse operations recurse once per parenthesis and per reference; the
// arithmetic stays out of line so its temporaries are not part of each level.
QVariant FormulaParser::parseSum(const QString &expr, int &pos)
{
    NestingGuard guard;
    if (guard.tooDeep()) {
        ++boundReachedCount;
        return QVariant();
    }

    QVariant result = parseProduct(expr, pos);
    for (QChar op = charAt(expr, pos); op == u'+' || op == u'-'; op = charAt(expr, pos)) {
        ++pos;
        applyOperator(result, op, parseProduct(expr, pos));
    }
    return result;
}

QVariant FormulaParser::parseProduct(const QString &expr, int &pos)
{
    QVariant result = parseOperand(expr, pos);
    for (QChar op = charAt(expr, pos); op == u'*' || op == u'/'; op = charAt(expr, pos)) {
        ++pos;
        applyOperator(result, op, parseOperand(expr, pos));
    }
    return result;
}

QVariant FormulaParser::parseOperand(const QString &expr, int &pos)
{
    const bool negative = charAt(expr, pos) == u'-';
    if (negative)
        ++pos;

    const bool parenthesis = charAt(expr, pos) == u'(';
    if (parenthesis)
        ++pos;
    QVariant result = parenthesis ? parseSum(expr, pos) : parseToken(expr, pos);
    if (parenthesis) {
        if (charAt(expr, pos) != u')')
            result.clear();
        ++pos;
    }

    if (negative)
        negate(result);
    return result;
}

QVariant FormulaParser::parseToken(const QString &expr, int &pos)
{
    const int start = pos;
    while (pos < expr.size()) {
        const QChar ch = expr.at(pos);
        if (!ch.isLetterOrNumber() && ch != u'.')
            break;
        ++pos;
    }
    const QStringView token = QStringView(expr).mid(start, pos - start);
    int row;
    int column;
    if (isReference(token, &row, &column))
        return lookup ? lookup(row, column) : QVariant(0.0);
    return tokenNumber(token);
}

QVariant evaluateFormula(const QString &text, const CellLookup &lookup)
{
    QString expr = text.mid(1);
    expr.remove(u' ');
    int pos = 0;
    QVariant result = FormulaParser(lookup).parseSum(expr, pos);
    if (charAt(expr, pos) != endMarker)
        return QVariant();
    return result;
}

bool textToNumber(const QString &text, double *number)
{
    // An ASCII character that no number, "nan" or "inf" can hold settles it at once: the conversion
    // itself takes a fifth of a second for a megabyte of typed text.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 || isAsciiDigit(ch) || ch.isSpace())
            continue;
        if (!QStringView(u"+-.aefintyAEFINTY").contains(ch))
            return false;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        *number = value;
    return ok;
}

QVariant evaluateCellText(const QString &text, const CellLookup &lookup)
{
    if (text.startsWith(u'\''))
        return text.mid(1);

    if (text.startsWith(u'='))
        return evaluateFormula(text, lookup);

    double number;
    if (textToNumber(text, &number))
        return number;
    return text;
}

QString resultText(const QVariant &result)
{
    if (isNumber(result))
        return QString::number(result.toDouble(), 'g', 15);
    if (!result.isValid())
        return QStringLiteral("####");
    return result.toString();
}

bool resultIsText(const QVariant &result)
{
    return result.isValid() && !isNumber(result);
}
