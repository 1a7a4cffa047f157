#include "archive/archiveschema.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/conversions.h"
#include "data/datafile.h"

namespace {

bool isAbsent(float value)
{
    return value == missingValue || !std::isfinite(value);
}

// The float that the value's printed text (%g of the double, as a data file prints it) reads back
// as, in its bits: equal texts, equal bits. to_chars gives printf's correctly rounded digits
// without a locale.
qint32 printedBits(float value)
{
    char printed[32];
    const std::to_chars_result end =
        std::to_chars(printed, printed + sizeof printed, double(value), std::chars_format::general, 6);
    float canonical = value;
    std::from_chars(printed, end.ptr, canonical);
    qint32 bits = 0;
    std::memcpy(&bits, &canonical, sizeof bits);
    return bits;
}

// The same, remembered: a logger's readings repeat a few hundred values, and an import takes the
// bits of each of its values twice (to store it, to seal it), which printing would make a large
// part of its time.
qint32 canonicalBits(float value)
{
    struct Entry
    {
        quint32 value = 0;
        qint32 bits = 0;
        bool known = false;
    };
    thread_local std::array<Entry, 4096> remembered;
    quint32 key = 0;
    std::memcpy(&key, &value, sizeof key);
    Entry &entry = remembered[(key * 2654435761u) >> 20];
    if (!entry.known || entry.value != key)
        entry = {key, printedBits(value), true};
    return entry.bits;
}

// No unique key on PostgreSQL: one would have to hold the month, and the logger's lock keeps a
// logger's samples unique anyway. A BRIN index, a few kilobytes a month, finds ranges of time
// across loggers and one logger's stretches of the heap, which an import writes together. The
// partition maker runs as the archive's owner, so that a writer may import into a new month;
// the advisory lock keeps two importers from making one month twice.
QStringList postgresSampleExtras()
{
    return {
        QStringLiteral("CREATE INDEX sample_time ON sample USING brin (time_stamp, logger_id)"
                       " WITH (pages_per_range = 16, autosummarize = on)"),
        QStringLiteral(
            "CREATE FUNCTION sample_partition(instant timestamptz) RETURNS text"
            " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $body$"
            " DECLARE"
            "  month_start timestamptz := date_trunc('month', instant AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';"
            "  partition text := 'sample_' || to_char(instant AT TIME ZONE 'UTC', 'YYYY_MM');"
            " BEGIN"
            "  IF to_regclass(partition) IS NULL THEN"
            "   PERFORM pg_advisory_xact_lock(7421865304);"
            "   IF to_regclass(partition) IS NULL THEN"
            "    EXECUTE format('CREATE TABLE %I PARTITION OF sample FOR VALUES FROM (%L) TO (%L)',"
            "     partition, month_start, month_start + INTERVAL '1 month');"
            "   END IF;"
            "  END IF;"
            "  RETURN partition;"
            " END $body$"),
    };
}

ArchiveMigration migrationToVersion2(const ArchiveDialect &d);
ArchiveMigration migrationToProfileAssignment(const ArchiveDialect &d);
ArchiveMigration migrationToAuditTrail(const ArchiveDialect &d);
ArchiveMigration migrationToInstrumentRegister(const ArchiveDialect &d);

// Triggers that keep a table's rows as they were written (archive_guard, of the audit trail's
// version); updates: which updates a writer may still make ("none" for no update).
QStringList postgresTableGuards(const char *table, const char *updates)
{
    return {QStringLiteral("CREATE TRIGGER %1_kept BEFORE UPDATE OR DELETE ON %1"
                           " FOR EACH ROW EXECUTE FUNCTION archive_guard('%2')")
                .arg(QLatin1String(table), QLatin1String(updates)),
            QStringLiteral("CREATE TRIGGER %1_not_truncated BEFORE TRUNCATE ON %1"
                           " FOR EACH STATEMENT EXECUTE FUNCTION archive_guard('none')")
                .arg(QLatin1String(table))};
}

// Only the tables' owner may change or remove a kept record. Any other role (the writer) may fill
// an empty value of a sample (the merge does), and grow a download's counts and span (a live
// session does); it may change nothing else, and remove nothing. current_user, not session_user:
// a role the owner lets act as itself (SET ROLE) is the owner, as for every other right.
QStringList postgresGuards()
{
    QStringList guards{
        QStringLiteral("CREATE FUNCTION archive_guard() RETURNS trigger LANGUAGE plpgsql AS $body$"
                       " BEGIN"
                       "  IF current_user = (SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = TG_RELID) THEN"
                       "   RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;"
                       "  END IF;"
                       "  IF TG_OP = 'UPDATE' AND TG_ARGV[0] = 'fills' THEN"
                       "   IF NEW.logger_id = OLD.logger_id AND NEW.time_stamp = OLD.time_stamp"
                       "    AND NEW.download_id = OLD.download_id"
                       "    AND (OLD.temperature IS NULL OR NEW.temperature IS NOT DISTINCT FROM OLD.temperature)"
                       "    AND (OLD.humidity IS NULL OR NEW.humidity IS NOT DISTINCT FROM OLD.humidity)"
                       "    AND (OLD.dew_point IS NULL OR NEW.dew_point IS NOT DISTINCT FROM OLD.dew_point) THEN"
                       "    RETURN NEW;"
                       "   END IF;"
                       "  ELSIF TG_OP = 'UPDATE' AND TG_ARGV[0] = 'counts' THEN"
                       "   IF to_jsonb(NEW) - ARRAY['first_time', 'last_time', 'new_samples', 'duplicates', 'filled',"
                       "    'conflicts', 'invalid'] = to_jsonb(OLD) - ARRAY['first_time', 'last_time', 'new_samples',"
                       "    'duplicates', 'filled', 'conflicts', 'invalid'] THEN"
                       "    RETURN NEW;"
                       "   END IF;"
                       "  END IF;"
                       "  RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',"
                       "   MESSAGE = format('%s on %s is refused: the archive keeps its records as they were written',"
                       "    TG_OP, TG_TABLE_NAME);"
                       " END $body$")};
    const QPair<const char *, const char *> tables[] = {
        {"sample", "fills"}, {"download", "counts"}, {"conflict", "none"}, {"audit_event", "none"}};
    for (const auto &[table, updates] : tables)
        guards << postgresTableGuards(table, updates);
    return guards;
}

} // namespace

QVariant ArchiveDialect::valueBinding(float value) const
{
    if (isAbsent(value))
        return QVariant(QMetaType(valuesAsFloatBits ? QMetaType::LongLong : QMetaType::QString));
    return valuesAsFloatBits ? QVariant(qint64(canonicalBits(value))) : QVariant(dataFileNumber(value));
}

std::optional<qint64> ArchiveDialect::valueBits(float value) const
{
    if (isAbsent(value))
        return std::nullopt;
    return canonicalBits(value);
}

float ArchiveDialect::valueOf(const QVariant &stored) const
{
    if (stored.isNull())
        return missingValue;
    if (!valuesAsFloatBits)
        return stored.toFloat();
    const qint32 bits = qint32(stored.toLongLong());
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {

// SQLite: a table keyed by (logger, time) without a rowid stores the key once, which keeps a
// sample near 40 bytes; BEGIN IMMEDIATE takes the write lock at once, so that two writers
// wait for each other (busy timeout) instead of failing on a lock upgrade.
ArchiveDialect sqliteDialect()
{
    ArchiveDialect d;
    d.driver = QStringLiteral("QSQLITE");
    d.identityColumn = QStringLiteral("INTEGER PRIMARY KEY");
    d.keyedTableOptions = QStringLiteral(" WITHOUT ROWID");
    d.beginWrite = QStringLiteral("BEGIN IMMEDIATE");
    d.lockRow = QString();
    d.schemaLock = QString();
    d.wallClockOfSeconds = QStringLiteral("datetime(%1, 'unixepoch')");
    d.valuesAsFloatBits = true;
    d.valueType = QStringLiteral("INTEGER");
    d.valueInView = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL"
                                   " ELSE (CASE WHEN %1 < 0 THEN -1.0 ELSE 1.0 END)"
                                   " * (CASE WHEN ((%1 >> 23) & 255) = 0"
                                   " THEN (%1 & 8388607) * pow(2, -149)"
                                   " ELSE ((%1 & 8388607) + 8388608) * pow(2, ((%1 >> 23) & 255) - 150)"
                                   " END) END)");
    d.stagesByCopy = false;
    d.rowsPerInsert = 500;
    d.bytesType = QStringLiteral("BLOB");
    d.instantType = QStringLiteral("INTEGER");
    d.instantOfSeconds = QStringLiteral("%1");
    d.secondsOfInstant = QStringLiteral("%1");
    d.loggerTimeInView = QStringLiteral("datetime(%1 + %2, 'unixepoch')");
    d.sampleIdType = QStringLiteral("INTEGER");
    // Keyed by the instant, so that a logger's range of time is one stretch of the table; the
    // download makes the key whole where two clocks put two samples on one second.
    d.sampleTableOptions = QStringLiteral(", PRIMARY KEY (logger_id, time_stamp, download_id)) WITHOUT ROWID");
    d.partitionsSamples = false;
    d.monthOfInstant = QStringLiteral("strftime('%Y-%m-01', %1, 'unixepoch')");
    return d;
}

// PostgreSQL: row locks keep two imports of one logger apart while imports of different
// loggers run side by side; an advisory lock keeps two first users from creating the schema
// twice. Larger statements save round trips over the network.
ArchiveDialect postgresDialect()
{
    ArchiveDialect d;
    d.driver = QStringLiteral("QPSQL");
    d.identityColumn = QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    d.keyedTableOptions = QString();
    d.beginWrite = QStringLiteral("BEGIN");
    d.lockRow = QStringLiteral(" FOR UPDATE");
    d.schemaLock = QStringLiteral("SELECT pg_advisory_xact_lock(7421865303)");
    d.wallClockOfSeconds = QStringLiteral("(to_timestamp(%1) AT TIME ZONE 'UTC')");
    d.valuesAsFloatBits = false;
    d.valueType = QStringLiteral("REAL");
    d.valueInView = QStringLiteral("%1");
    d.stagesByCopy = true;
    d.rowsPerInsert = 20000;
    d.instantType = QStringLiteral("TIMESTAMPTZ");
    d.instantOfSeconds = QStringLiteral("to_timestamp(%1)");
    d.secondsOfInstant = QStringLiteral("CAST(EXTRACT(EPOCH FROM %1) AS BIGINT)");
    d.loggerTimeInView = QStringLiteral("(%1 + %2 * INTERVAL '1 second') AT TIME ZONE 'UTC'");
    d.sampleIdType = QStringLiteral("INTEGER");
    d.sampleTableOptions = QStringLiteral(") PARTITION BY RANGE (time_stamp)");
    d.sampleTableExtras = postgresSampleExtras();
    d.partitionsSamples = true;
    d.monthOfInstant = QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-01')");
    d.stagedPartitions =
        QStringLiteral("SELECT sample_partition(month) FROM (SELECT DISTINCT"
                       " date_trunc('month', to_timestamp(instant) AT TIME ZONE 'UTC') AT TIME ZONE 'UTC'"
                       " AS month FROM stage) months");
    d.dropReferenced = QStringLiteral(" CASCADE");
    d.restartIdentity = QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'),"
                                       " (SELECT COALESCE(MAX(id), 0) + 1 FROM %1), false)");
    d.loggerReference = QStringLiteral("ALTER TABLE download ADD FOREIGN KEY (logger_id) REFERENCES logger (id)");
    d.unboundedStatements = QStringLiteral("SET LOCAL statement_timeout = 0");
    d.trailLock = QStringLiteral("SELECT pg_advisory_xact_lock(7421865305)");
    d.databaseRole = QStringLiteral("SELECT CAST(current_user AS TEXT)");
    d.guardStatements = postgresGuards();
    d.certificateGuards = postgresTableGuards("calibration", "none") + postgresTableGuards("calibration_file", "none");
    d.bytesType = QStringLiteral("BYTEA");
    return d;
}

} // namespace

const ArchiveDialect &archiveDialect(ArchiveEngine engine)
{
    static const ArchiveDialect sqlite = sqliteDialect();
    static const ArchiveDialect postgres = postgresDialect();
    return engine == ArchiveEngine::PostgreSQL ? postgres : sqlite;
}

ArchiveMigration archiveMigration(int version, const ArchiveDialect &d)
{
    switch (version) {
    case 1:
        // Time stamps are whole seconds of the logger's wall clock counted as if it were UTC (it keeps
        // no daylight saving); imported_at is a real instant in UTC seconds. Values are °C and %RH,
        // NULL when missing, stored as the dialect says.
        return {{
                    QStringLiteral("CREATE TABLE logger ("
                                   " id %1,"
                                   " model INTEGER NOT NULL,"
                                   " name TEXT NOT NULL,"
                                   " UNIQUE (model, name))")
                        .arg(d.identityColumn),
                    QStringLiteral("CREATE TABLE download ("
                                   " id %1,"
                                   " logger_id BIGINT NOT NULL REFERENCES logger (id),"
                                   " imported_at BIGINT NOT NULL,"
                                   " source TEXT NOT NULL,"
                                   " file_path TEXT,"
                                   " file_sha256 TEXT,"
                                   " host_name TEXT NOT NULL,"
                                   " user_name TEXT NOT NULL,"
                                   " device_id TEXT NOT NULL,"
                                   " logging_start INTEGER NOT NULL,"
                                   " logging_start_time TEXT NOT NULL,"
                                   " logging_interval INTEGER NOT NULL,"
                                   " logging_interval_mask_time TEXT NOT NULL,"
                                   " temperature_logging INTEGER NOT NULL,"
                                   " temperature_alarm_high INTEGER NOT NULL,"
                                   " temperature_alarm_low INTEGER NOT NULL,"
                                   " humidity_logging INTEGER NOT NULL,"
                                   " humidity_alarm_high INTEGER NOT NULL,"
                                   " humidity_alarm_low INTEGER NOT NULL,"
                                   " fahrenheit INTEGER NOT NULL,"
                                   " first_time BIGINT,"
                                   " last_time BIGINT,"
                                   " new_samples BIGINT NOT NULL,"
                                   " duplicates BIGINT NOT NULL,"
                                   " filled BIGINT NOT NULL,"
                                   " conflicts BIGINT NOT NULL,"
                                   " invalid BIGINT NOT NULL)")
                        .arg(d.identityColumn),
                    QStringLiteral("CREATE INDEX download_logger ON download (logger_id)"),
                    QStringLiteral("CREATE TABLE sample ("
                                   " logger_id BIGINT NOT NULL,"
                                   " taken_at BIGINT NOT NULL,"
                                   " temperature %2,"
                                   " humidity %2,"
                                   " dew_point %2,"
                                   " download_id BIGINT NOT NULL,"
                                   " PRIMARY KEY (logger_id, taken_at))%1")
                        .arg(d.keyedTableOptions, d.valueType),
                    QStringLiteral("CREATE TABLE conflict ("
                                   " id %1,"
                                   " logger_id BIGINT NOT NULL,"
                                   " taken_at BIGINT NOT NULL,"
                                   " channel TEXT NOT NULL,"
                                   " archived_value %2 NOT NULL,"
                                   " archived_download_id BIGINT NOT NULL,"
                                   " imported_value %2 NOT NULL,"
                                   " imported_download_id BIGINT NOT NULL)")
                        .arg(d.identityColumn, d.valueType),
                    QStringLiteral("CREATE INDEX conflict_sample ON conflict (logger_id, taken_at)"),
                    QStringLiteral("CREATE INDEX conflict_download ON conflict (imported_download_id)"),
                    // For dashboards: one row per sample with its logger and a time stamp a chart takes.
                    QStringLiteral("CREATE VIEW readings AS"
                                   " SELECT l.name AS logger, l.model AS model, %1 AS time_stamp,"
                                   " %2 AS temperature, %3 AS humidity, %4 AS dew_point"
                                   " FROM sample s JOIN logger l ON l.id = s.logger_id")
                        .arg(d.wallClockOfSeconds.arg(QStringLiteral("s.taken_at")),
                             d.valueInView.arg(QStringLiteral("s.temperature")),
                             d.valueInView.arg(QStringLiteral("s.humidity")),
                             d.valueInView.arg(QStringLiteral("s.dew_point"))),
                },
                false,
                {}};
    case 2:
        return migrationToVersion2(d);
    case ProfileAssignmentSchemaVersion:
        return migrationToProfileAssignment(d);
    case AuditTrailSchemaVersion:
        return migrationToAuditTrail(d);
    case InstrumentRegisterSchemaVersion:
        return migrationToInstrumentRegister(d);
    default:
        return {};
    }
}

namespace {

// Sites; a summary per logger, kept by the imports; the instant of every sample, from the clock
// offset its download records (measured at the download, or the PC zone's at the first sample);
// samples keyed by the instant, and on PostgreSQL partitioned by its month.
ArchiveMigration migrationToVersion2(const ArchiveDialect &d)
{
    ArchiveMigration m;
    m.statements = QStringList{
        QStringLiteral("DROP VIEW readings"),
        // Logger time minus UTC, in seconds; the drift is NULL where the clock was not read.
        QStringLiteral("ALTER TABLE download ADD COLUMN clock_offset BIGINT"),
        QStringLiteral("ALTER TABLE download ADD COLUMN clock_drift BIGINT"),
        QStringLiteral("CREATE TABLE logger_v2 ("
                       " id %1,"
                       " site TEXT NOT NULL DEFAULT '',"
                       " model INTEGER NOT NULL,"
                       " name TEXT NOT NULL,"
                       " first_time BIGINT,"
                       " last_time BIGINT,"
                       " samples BIGINT NOT NULL DEFAULT 0,"
                       " downloads BIGINT NOT NULL DEFAULT 0,"
                       " conflicts BIGINT NOT NULL DEFAULT 0,"
                       " UNIQUE (site, model, name))")
            .arg(d.identityColumn),
        QStringLiteral("INSERT INTO logger_v2 (id, site, model, name, first_time, last_time, samples, downloads,"
                       " conflicts) SELECT l.id, '', l.model, l.name,"
                       " (SELECT MIN(s.taken_at) FROM sample s WHERE s.logger_id = l.id),"
                       " (SELECT MAX(s.taken_at) FROM sample s WHERE s.logger_id = l.id),"
                       " (SELECT COUNT(*) FROM sample s WHERE s.logger_id = l.id),"
                       " (SELECT COUNT(*) FROM download w WHERE w.logger_id = l.id),"
                       " (SELECT COUNT(*) FROM conflict c WHERE c.logger_id = l.id) FROM logger l"),
        QStringLiteral("DROP TABLE logger") + d.dropReferenced,
        QStringLiteral("ALTER TABLE logger_v2 RENAME TO logger"),
        QStringLiteral("ALTER TABLE sample RENAME TO sample_v1"),
        QStringLiteral("CREATE TABLE sample ("
                       " logger_id %1 NOT NULL,"
                       " time_stamp %2 NOT NULL,"
                       " temperature %3,"
                       " humidity %3,"
                       " dew_point %3,"
                       " download_id %1 NOT NULL%4")
            .arg(d.sampleIdType, d.instantType, d.valueType, d.sampleTableOptions),
    };
    if (!d.restartIdentity.isEmpty())
        m.statements << d.restartIdentity.arg(QStringLiteral("logger"));
    if (!d.loggerReference.isEmpty())
        m.statements << d.loggerReference;
    m.statements << d.sampleTableExtras;
    m.fillsClockOffsets = true;
    m.finish = QStringList{
        QStringLiteral("INSERT INTO sample (logger_id, time_stamp, temperature, humidity, dew_point, download_id)"
                       " SELECT s.logger_id, %1, s.temperature, s.humidity, s.dew_point, s.download_id"
                       " FROM sample_v1 s JOIN download d ON d.id = s.download_id")
            .arg(d.instantOfSeconds.arg(QStringLiteral("s.taken_at - d.clock_offset"))),
        QStringLiteral("DROP TABLE sample_v1"),
        // For dashboards: one row per sample with its site, its logger, its instant (which an index
        // serves) and the time the logger wrote. The cross join keeps SQLite to the loggers first,
        // each one's samples then found by its key's range of instants; PostgreSQL plans it freely.
        QStringLiteral("CREATE VIEW readings AS"
                       " SELECT l.site AS site, l.name AS logger, l.model AS model, s.time_stamp AS time_stamp,"
                       " %1 AS logger_time, %2 AS temperature, %3 AS humidity, %4 AS dew_point"
                       " FROM logger l CROSS JOIN sample s JOIN download d ON d.id = s.download_id"
                       " WHERE s.logger_id = l.id")
            .arg(d.loggerTimeInView.arg(QStringLiteral("s.time_stamp"), QStringLiteral("d.clock_offset")),
                 d.valueInView.arg(QStringLiteral("s.temperature")), d.valueInView.arg(QStringLiteral("s.humidity")),
                 d.valueInView.arg(QStringLiteral("s.dew_point"))),
    };
    return m;
}

} // namespace

namespace {

// The profiles a logger is judged by, in the order they were given: a built-in one by its name
// (content empty), a user's by the content of its file, so that the archive keeps what was
// assigned whatever becomes of the file.
ArchiveMigration migrationToProfileAssignment(const ArchiveDialect &d)
{
    ArchiveMigration m;
    m.statements = QStringList{
        QStringLiteral("CREATE TABLE logger_profile ("
                       " logger_id BIGINT NOT NULL REFERENCES logger (id),"
                       " position INTEGER NOT NULL,"
                       " name TEXT NOT NULL,"
                       " content TEXT NOT NULL,"
                       " PRIMARY KEY (logger_id, position))%1")
            .arg(d.keyedTableOptions),
    };
    return m;
}

// The audit trail: one row per event, numbered from 1, each hash chaining it to the one before
// (see archivetrail.cpp); on PostgreSQL the guards against changing kept records.
ArchiveMigration migrationToAuditTrail(const ArchiveDialect &d)
{
    ArchiveMigration m;
    m.statements = QStringList{
        QStringLiteral("CREATE TABLE audit_event ("
                       " seq BIGINT PRIMARY KEY,"
                       " at_utc TEXT NOT NULL,"
                       " at_local TEXT NOT NULL,"
                       " os_user TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " db_role TEXT NOT NULL,"
                       " kind TEXT NOT NULL,"
                       " details TEXT NOT NULL,"
                       " hash TEXT NOT NULL)"),
    };
    m.statements << d.guardStatements;
    m.recordsMigration = true;
    return m;
}

// The instrument register: per logger its asset number, location and description (changed as
// the user says, each change an event of the trail), its calibration certificates (kept as written:
// a newer certificate is added, never put in an older one's place) with the file of each apart,
// and the calibration offsets a download read from the logger (NULL where none were read).
ArchiveMigration migrationToInstrumentRegister(const ArchiveDialect &d)
{
    ArchiveMigration m;
    m.statements = QStringList{
        QStringLiteral("CREATE TABLE instrument ("
                       " logger_id BIGINT PRIMARY KEY REFERENCES logger (id),"
                       " asset TEXT NOT NULL,"
                       " location TEXT NOT NULL,"
                       " description TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE calibration ("
                       " id %1,"
                       " logger_id BIGINT NOT NULL REFERENCES logger (id),"
                       " calibrated_on TEXT NOT NULL,"
                       " due_on TEXT NOT NULL,"
                       " laboratory TEXT NOT NULL,"
                       " certificate TEXT NOT NULL,"
                       " uncertainty TEXT NOT NULL,"
                       " file_name TEXT,"
                       " file_sha256 TEXT,"
                       " file_size BIGINT,"
                       " added_at BIGINT NOT NULL)")
            .arg(d.identityColumn),
        QStringLiteral("CREATE INDEX calibration_logger ON calibration (logger_id)"),
        QStringLiteral("CREATE TABLE calibration_file ("
                       " calibration_id BIGINT PRIMARY KEY REFERENCES calibration (id),"
                       " content %1 NOT NULL)")
            .arg(d.bytesType),
        QStringLiteral("ALTER TABLE download ADD COLUMN temperature_offset REAL"),
        QStringLiteral("ALTER TABLE download ADD COLUMN humidity_offset REAL"),
    };
    m.statements << d.certificateGuards;
    m.recordsMigration = true;
    return m;
}

} // namespace
