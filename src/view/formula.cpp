#include "formula.h"

#include <QRegularExpression>

namespace {

const QChar endMarker(0);

// Shared by every parser on the stack, so that a reference chain and the
// parentheses inside its formulas count against one bound.
int nestingDepth = 0;

class NestingGuard
{
public:
    NestingGuard() { ++nestingDepth; }
    ~NestingGuard() { --nestingDepth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool tooDeep() const { return nestingDepth > FormulaParser::maxNestingDepth; }
};

QChar charAt(const QString &expr, int pos)
{
    return pos < expr.size() ? expr.at(pos) : endMarker;
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Double;
}

} // namespace

FormulaParser::FormulaParser(CellLookup lookup) : lookup(std::move(lookup)) {}

QVariant FormulaParser::parseSum(const QString &expr, int &pos)
{
    NestingGuard guard;
    if (guard.tooDeep())
        return QVariant();

    QVariant result = parseProduct(expr, pos);
    while (charAt(expr, pos) != endMarker) {
        const QChar op = charAt(expr, pos);
        if (op != u'+' && op != u'-')
            break;
        ++pos;
        const QVariant term = parseProduct(expr, pos);
        if (isNumber(result) && isNumber(term))
            result = op == u'+' ? result.toDouble() + term.toDouble()
                                : result.toDouble() - term.toDouble();
        else
            result = QVariant();
    }
    return result;
}

QVariant FormulaParser::parseProduct(const QString &expr, int &pos)
{
    QVariant result = parseOperand(expr, pos);
    while (charAt(expr, pos) != endMarker) {
        const QChar op = charAt(expr, pos);
        if (op != u'*' && op != u'/')
            break;
        ++pos;
        const QVariant factor = parseOperand(expr, pos);
        if (isNumber(result) && isNumber(factor)) {
            if (op == u'*')
                result = result.toDouble() * factor.toDouble();
            else if (factor.toDouble() == 0.0)
                result = QVariant();
            else
                result = result.toDouble() / factor.toDouble();
        } else {
            result = QVariant();
        }
    }
    return result;
}

QVariant FormulaParser::parseOperand(const QString &expr, int &pos)
{
    static const QRegularExpression referencePattern(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][1-9][0-9]{0,2}")));

    QVariant result;
    bool negative = false;
    if (charAt(expr, pos) == u'-') {
        ++pos;
        negative = true;
    }

    if (charAt(expr, pos) == u'(') {
        ++pos;
        result = parseSum(expr, pos);
        if (charAt(expr, pos) != u')')
            result = QVariant();
        ++pos;
    } else {
        const int start = pos;
        while (pos < expr.size()) {
            const QChar ch = expr.at(pos);
            if (!ch.isLetterOrNumber() && ch != u'.')
                break;
            ++pos;
        }
        const QString token = expr.mid(start, pos - start);
        if (referencePattern.match(token).hasMatch()) {
            const int column = token.at(0).toUpper().unicode() - u'A';
            const int row = QStringView(token).mid(1).toInt() - 1;
            result = lookup ? lookup(row, column) : QVariant(0.0);
        } else {
            double number;
            if (textToNumber(token, &number))
                result = number;
        }
    }

    if (negative)
        result = isNumber(result) ? QVariant(-result.toDouble()) : QVariant();
    return result;
}

bool textToNumber(const QString &text, double *number)
{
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

    if (text.startsWith(u'=')) {
        QString expr = text.mid(1);
        expr.remove(u' ');
        int pos = 0;
        FormulaParser parser(lookup);
        QVariant result = parser.parseSum(expr, pos);
        if (charAt(expr, pos) != endMarker)
            result = QVariant();
        return result;
    }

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
