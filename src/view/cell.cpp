#include "view/cell.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QTableWidget>

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "data/largememory.h"
#include "view/formula.h"
#include "view/spreadsheet.h"

namespace {

// Counts the outermost evaluations: a result cut short at the nesting bound is
// reused only within the evaluation that produced it.
quint64 evaluationPass = 0;

void putDigits(QChar *&out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

QString shownText(QString text)
{
    if (text.size() <= Cell::maxShownLength)
        return text;
    int kept = Cell::maxShownLength - 1;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    text.truncate(kept);
    text += QChar(0x2026);
    return text;
}

// A table holds up to a million cells, and the general allocator would add a header and a rounding
// to every one of them. Cells are carved from blocks instead; a block goes back as soon as its
// last cell does, so that a table emptied or shrunk gives its memory back.
class CellPool
{
public:
    void *allocate()
    {
        if (available == blocks.end()) {
            auto *memory = static_cast<char *>(::operator new(BlockBytes));
            // A table fill writes the block through, cell after cell: one call backs all of its
            // pages, where a fault per page would cost more than the cells themselves.
            populatePages(memory, BlockBytes);
            const auto block = blocks.emplace(memory, Block()).first;
            block->second.unused = block->first;
            block->second.nextAvailable = available;
            available = block;
        }
        Block &block = available->second;
        void *slot;
        if (block.freed) {
            slot = block.freed;
            block.freed = block.freed->next;
        } else {
            slot = block.unused;
            block.unused += SlotBytes;
        }
        ++block.live;
        if (!block.freed && block.unused == available->first + BlockBytes) {
            const Blocks::iterator full = available;
            available = block.nextAvailable;
            full->second.nextAvailable = blocks.end();
            full->second.listed = false;
        }
        return slot;
    }

    // False when the pointer is not from a block.
    bool release(void *pointer)
    {
        auto *address = static_cast<char *>(pointer);
        auto block = blocks.upper_bound(address);
        if (block == blocks.begin())
            return false;
        --block;
        if (address >= block->first + BlockBytes)
            return false;
        Block &state = block->second;
        auto *slot = static_cast<Free *>(pointer);
        slot->next = state.freed;
        state.freed = slot;
        if (--state.live == 0) {
            unlist(block);
            ::operator delete(block->first);
            blocks.erase(block);
        } else if (!state.listed) {
            state.listed = true;
            state.nextAvailable = available;
            available = block;
        }
        return true;
    }

    static constexpr std::size_t SlotBytes = sizeof(Cell);

private:
    // 64 pages less the allocator's header: a block mapped on its own wastes no page.
    static constexpr std::size_t BlockBytes = (64 * 4096 - 16) / SlotBytes * SlotBytes;
    struct Free
    {
        Free *next;
    };
    struct Block;
    using Blocks = std::map<char *, Block>;
    struct Block
    {
        Free *freed = nullptr;
        char *unused = nullptr;
        std::size_t live = 0;
        bool listed = true;
        Blocks::iterator nextAvailable;
    };

    void unlist(Blocks::iterator block)
    {
        if (!block->second.listed)
            return;
        if (available == block) {
            available = block->second.nextAvailable;
            return;
        }
        for (Blocks::iterator it = available; it != blocks.end(); it = it->second.nextAvailable) {
            if (it->second.nextAvailable == block) {
                it->second.nextAvailable = block->second.nextAvailable;
                return;
            }
        }
    }

    Blocks blocks;
    // The blocks with a slot to give, linked through nextAvailable.
    Blocks::iterator available = blocks.end();
};

// Never destroyed: a cell may outlive the statics.
CellPool &cellPool()
{
    static CellPool *pool = new CellPool;
    return *pool;
}

} // namespace

void *Cell::operator new(std::size_t size)
{
    return size == CellPool::SlotBytes ? cellPool().allocate() : ::operator new(size);
}

void Cell::operator delete(void *pointer, std::size_t size)
{
    if (!pointer)
        return;
    if (size != CellPool::SlotBytes || !cellPool().release(pointer))
        ::operator delete(pointer);
}

// Text typed by the user (or written any way but a fill) and its evaluation.
struct Cell::Typed
{
    QString text;
    QVariant result;
    bool stale = true;
    // False when the result was cut short because an outer evaluation reached
    // the nesting bound: then it is not this cell's own and holds only for pass.
    bool own = true;
    quint64 pass = 0;
};

namespace {

// A cell's state word. A float whose exponent field lies in 0x40 … 0xBF (magnitudes from 2^-63 to
// below 2^64) is stored as its bits: there the two top exponent bits differ. Every other word
// carries a 31-bit code: its sign bit, one of the two equal exponent bits and the 29 bits below.
// Values outside that range (zero aside) and time stamps beyond the coded span are kept as text.
bool holdsValue(quint32 state)
{
    return ((state >> 30) ^ (state >> 29)) & 1u;
}

quint32 codeOf(quint32 state)
{
    return (state >> 31) << 30 | ((state >> 30) & 1u) << 29 | (state & 0x1fffffffu);
}

quint32 stateOf(quint32 code)
{
    const quint32 high = (code >> 29) & 1u;
    return (code >> 30) << 31 | high << 30 | high << 29 | (code & 0x1fffffffu);
}

enum Code : quint32 { EmptyCode, MissingCode, TypedCode, ZeroCode, NegativeZeroCode, FirstTimeCode = 8 };

// Time stamps are coded as seconds since this midnight, which spans 2000 to 2068.
constexpr qint64 timeBaseJulianDay = 2451545; // 2000-01-01
constexpr qint64 timeSpan = (qint64(1) << 31) - FirstTimeCode;

} // namespace

static_assert(sizeof(Cell) == sizeof(QTableWidgetItem), "a cell's state belongs in the item's tail padding");

// Never destroyed: a cell may outlive the statics. Nodes keep their address, so an evaluation
// in progress keeps its entry while others are added.
std::unordered_map<const Cell *, Cell::Typed> &Cell::typedCells()
{
    static auto *cells = new std::unordered_map<const Cell *, Typed>;
    return *cells;
}

QString tableTimeText(int year, int month, int day, int hour, int minute, int second)
{
    QString text(21, Qt::Uninitialized);
    QChar *out = text.data();
    putDigits(out, year, 4);
    *out++ = u'.';
    putDigits(out, month, 2);
    *out++ = u'.';
    putDigits(out, day, 2);
    for (int i = 0; i < 3; ++i)
        *out++ = u' ';
    putDigits(out, hour, 2);
    *out++ = u':';
    putDigits(out, minute, 2);
    *out++ = u':';
    putDigits(out, second, 2);
    return text;
}

Cell::Cell() = default;

Cell::Cell(const Cell &other) : QTableWidgetItem(other), state(other.state)
{
    if (kind() == Kind::Typed)
        typedCells().emplace(this, other.typed());
}

Cell::~Cell()
{
    release();
}

Cell::Kind Cell::kind() const
{
    if (holdsValue(state))
        return Kind::Value;
    switch (codeOf(state)) {
    case EmptyCode:
        return Kind::Empty;
    case MissingCode:
        return Kind::Missing;
    case TypedCode:
        return Kind::Typed;
    case ZeroCode:
    case NegativeZeroCode:
        return Kind::Value;
    default:
        return Kind::Time;
    }
}

Cell::Typed &Cell::typed() const
{
    return typedCells().find(this)->second;
}

void Cell::release()
{
    if (kind() == Kind::Typed)
        typedCells().erase(this);
    state = stateOf(EmptyCode);
}

QTableWidgetItem *Cell::clone() const
{
    return new Cell(*this);
}

QVariant Cell::data(int role) const
{
    if (role == Qt::DisplayRole)
        return shownText(resultText(result()));
    if (role == Qt::EditRole)
        return kind() == Kind::Empty ? QVariant() : QVariant(formula());
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = resultIsText(result()) ? Qt::AlignLeft : Qt::AlignRight;
        return QVariant::fromValue(int(horizontal | Qt::AlignVCenter));
    }
    return QTableWidgetItem::data(role);
}

void Cell::setData(int role, const QVariant &value)
{
    if (role != Qt::EditRole && role != Qt::DisplayRole) {
        QTableWidgetItem::setData(role, value);
        return;
    }
    const QString text = value.toString();
    const Kind current = kind();
    const bool same = current != Kind::Empty && value.isValid() && text == formula();
    if (role == Qt::EditRole) {
        // A new edit text is evaluated anew, even when it is the same.
        if (same && current == Kind::Typed)
            typed().stale = true;
        else if (!value.isValid())
            release();
        else if (!same)
            setTyped(text);
    } else if (!same) {
        // Written as what is shown: the text changes, the result stays until
        // the next edit.
        const QVariant kept = result();
        setTyped(text);
        Typed &entry = typed();
        entry.result = kept;
        entry.stale = false;
    }
    if (!same)
        reportChange();
}

void Cell::setTyped(const QString &text)
{
    Typed &entry = typedCells()[this];
    entry = Typed();
    entry.text = text;
    state = stateOf(TypedCode);
}

void Cell::reportChange()
{
    QTableWidget *table = tableWidget();
    if (!table)
        return;
    QAbstractItemModel *model = table->model();
    const QModelIndex index = model->index(row(), column());
    emit model->dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

QString Cell::formula() const
{
    switch (kind()) {
    case Kind::Empty:
        return QString();
    case Kind::Value: {
        if (!holdsValue(state))
            return QString::number(codeOf(state) == ZeroCode ? 0.0 : -0.0, 'f', 2);
        float value;
        std::memcpy(&value, &state, sizeof value);
        return QString::number(double(value), 'f', 2);
    }
    case Kind::Missing:
        return QStringLiteral("NaN");
    case Kind::Time: {
        const qint64 seconds = qint64(codeOf(state)) - FirstTimeCode;
        const QDate date = QDate::fromJulianDay(timeBaseJulianDay + seconds / 86400);
        const int secondOfDay = int(seconds % 86400);
        return tableTimeText(date.year(), date.month(), date.day(), secondOfDay / 3600, secondOfDay / 60 % 60,
                             secondOfDay % 60);
    }
    case Kind::Typed:
        return typed().text;
    }
    return QString();
}

void Cell::setFormula(const QString &text)
{
    setData(Qt::EditRole, text);
}

void Cell::setValue(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (holdsValue(bits)) {
        release();
        state = bits;
    } else if (value == 0.0f) {
        release();
        state = stateOf(std::signbit(value) ? NegativeZeroCode : ZeroCode);
    } else {
        setTyped(QString::number(double(value), 'f', 2));
    }
}

void Cell::setMissingValue()
{
    release();
    state = stateOf(MissingCode);
}

void Cell::setTimeStamp(const QDateTime &timeStamp)
{
    const QDate date = timeStamp.date();
    const QTime time = timeStamp.time();
    const qint64 seconds = timeStamp.isValid()
                               ? (date.toJulianDay() - timeBaseJulianDay) * 86400 + time.msecsSinceStartOfDay() / 1000
                               : -1;
    if (seconds < 0 || seconds >= timeSpan) {
        setTyped(Spreadsheet::timeText(timeStamp));
        return;
    }
    release();
    state = stateOf(quint32(seconds + FirstTimeCode));
}

QVariant Cell::result() const
{
    const Kind current = kind();
    if (current != Kind::Typed)
        return current == Kind::Empty ? QVariant(QString()) : evaluateCellText(formula(), CellLookup());

    Typed &entry = typed();
    // An outermost evaluation starts a pass of its own before anything is reused: a result cut short
    // in the pass before is no answer to this one.
    const NestingWatch watch;
    if (watch.outermost())
        ++evaluationPass;
    if (!entry.stale && (entry.own || entry.pass == evaluationPass))
        return entry.result;

    // Cleared before evaluating: a reference cycle reaching this cell again
    // gets the invalid result instead of recursing.
    entry.stale = false;
    entry.own = true;
    entry.result.clear();

    const auto *sheet = qobject_cast<const Spreadsheet *>(tableWidget());
    const CellLookup lookup = [sheet](int row, int column) -> QVariant {
        const Cell *cell = sheet ? sheet->cellAt(row, column) : nullptr;
        return cell ? cell->result() : QVariant(0.0);
    };
    entry.result = evaluateCellText(entry.text, lookup);
    entry.own = watch.outermost() || !watch.boundReached();
    entry.pass = evaluationPass;
    return entry.result;
}
