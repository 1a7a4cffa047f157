#pragma once

#include <QByteArrayView>
#include <QVector>

#include <cstddef>
#include <cstdint>

// The entry points of the fuzz targets (tests/fuzz/fuzz_*.cpp). tst_fuzzregressions replays the
// committed corpus through the same functions, so every finding stays a test of the normal build.
//
// Each entry feeds one input to a parser of outside input and checks what must hold whatever the
// input; it returns false when such a check fails (sanitizers and crashes speak for themselves).

// The whole input is a data file, read as no logger and as each connected model. A file that is
// taken is written back and must read again as the same model with the same samples.
bool fuzzDataFile(QByteArrayView input);

// Each line is the edit text of one cell of a four-column sheet, row by row; every cell is
// evaluated, its references looked up the way the sheet does (a reference cycle is invalid).
bool fuzzFormula(QByteArrayView input);

// Byte 0 picks the calibration offsets, byte 1 the chunk size, byte 2 whether the stream lies at
// the start or at the very end of the sample memory; the rest is the flash from there on, fed as
// a download does, twice through the same decoder.
bool fuzzStreamDecoder(QByteArrayView input);

// As fuzzStreamDecoder, for the 8-byte records of the small models.
bool fuzzRecordDecoder(QByteArrayView input);

// Bytes 0..9 are the stored temperature calibration copies, 10..19 the humidity ones, the rest is
// the configuration image as read from flash (possibly short).
bool fuzzConfigImage(QByteArrayView input);

// Byte 0 picks the logger model; then steps of one command byte, one length byte and that many
// reply bytes (at most 64): the link runs the command while the simulated logger answers every
// exchange with those bytes.
bool fuzzLoggerReplies(QByteArrayView input);

// The whole input is a data file, imported as `archive import` does into an empty SQLite archive:
// a file the reader takes without an error is imported, every sample read is counted once, a
// refused file leaves nothing behind, and importing the same file again adds nothing.
bool fuzzImport(QByteArrayView input);

// The whole input is a profile file. A file that is taken gives profiles with a name and rules,
// each rule's text, and verdicts on a day of readings crossing every limit, one per profile and
// rule.
bool fuzzProfile(QByteArrayView input);

struct FuzzEntry
{
    const char *name; // also the folder of its corpus under tests/fuzz/corpus
    bool (*run)(QByteArrayView input);
};
const QVector<FuzzEntry> &fuzzEntries();

// Drops the debug output: the parsers print diagnostics for every odd input.
void silenceDebugOutput();

// The body of LLVMFuzzerTestOneInput: aborts when an entry reports a broken invariant.
int runFuzzEntry(bool (*run)(QByteArrayView input), const uint8_t *data, size_t size);
