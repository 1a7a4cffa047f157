/*
 * Checks how logger hidraw nodes that cannot be opened are found, reported once and explained. The
 * list and warner tests build a small sysfs and dev tree in a temporary directory and pass in a
 * callback that decides the access of a node, so no hardware is needed. The lookup goes from a
 * sysfs entry to its uevent text, and for a logger on to the node of the same name and its access.
 * The last two tests ask the real file system instead.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <grp.h>
#include <unistd.h>

#include "device/permissioncheck.h"

namespace {
// Only HID_ID varies. The MODALIAS line names 2058:2012 in each text, so the rows with another
// vendor or product also show that a match there does not count.
QByteArray uevent(const char *hidId)
{
    return QByteArray("DRIVER=hid-generic\nHID_ID=") + hidId
           + "\nHID_NAME=Logger\nHID_PHYS=usb-0000:00:14.0-1/input0\nMODALIAS=hid:b0003g0001v00002058p00002012\n";
}

// A sysfs-like class folder plus a /dev-like folder inside one temporary directory.
struct FakeSystem
{
    QTemporaryDir dir;
    QString sysfs() const { return dir.filePath("sys/class/hidraw"); }
    QString dev() const { return dir.filePath("dev"); }

    FakeSystem()
    {
        QDir(dir.path()).mkpath("sys/class/hidraw");
        QDir(dir.path()).mkpath("sys/devices");
        QDir(dir.path()).mkpath("dev");
    }
    // Real sysfs entries are symlinks into /sys/devices, so half of the fixture is built that way.
    void addHidraw(const QString &name, const QByteArray &ueventText, bool withNode = true, bool asSymlink = false)
    {
        const QString target = asSymlink ? dir.filePath("sys/devices/" + name) : sysfs() + '/' + name;
        QDir().mkpath(target + "/device");
        // A null array means the entry has a device folder but no uevent file; an empty array that
        // is not null would still create an empty file.
        if (!ueventText.isNull()) {
            QFile f(target + "/device/uevent");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ueventText);
        }
        if (asSymlink)
            QVERIFY(QFile::link(target, sysfs() + '/' + name));
        if (withNode) {
            QFile node(dev() + '/' + name);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
    }
    // root passes access(2) whatever the mode, so the tests decide which nodes are denied.
    QSet<QString> denied;
    NodeAccess accessOf(const QString &path) const
    {
        // Existence comes first, so a name can stand in denied before its node is there: it counts
        // as Missing until then. warnsOncePerNode needs this for hidraw5.
        if (!QFile::exists(path))
            return NodeAccess::Missing;
        return denied.contains(QFileInfo(path).fileName()) ? NodeAccess::Denied : NodeAccess::Usable;
    }
};
}

class PermissionCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void recognisesLoggers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ours");
        QTest::newRow("small T+H") << uevent("0003:00002058:00002012") << true;
        QTest::newRow("large T+H") << uevent("0003:00002058:00002014") << true;
        QTest::newRow("small T") << uevent("0003:00002058:00002015") << true;
        // 8280 and 8210 are 0x2058 and 0x2012 in decimal. The fields are hexadecimal, so the same
        // numbers written this way must not match.
        QTest::newRow("decimal look-alike") << QByteArray("HID_ID=0003:00008280:00008210\n") << false;
        QTest::newRow("other product") << uevent("0003:00002058:00002013") << false;
        QTest::newRow("other vendor") << uevent("0003:0000046D:00002012") << false;
        QTest::newRow("product as vendor") << uevent("0003:00002012:00002058") << false;
        QTest::newRow("no HID_ID") << QByteArray("DRIVER=hid-generic\nHID_NAME=x\n") << false;
        QTest::newRow("two fields") << QByteArray("HID_ID=00002058:00002012\n") << false;
        QTest::newRow("not hex") << QByteArray("HID_ID=0003:0000zz58:00002012\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no trailing newline") << QByteArray("HID_ID=0003:00002058:00002015") << true;
    }
    void recognisesLoggers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ours);
        QCOMPARE(ueventNamesLogger(text), ours);
    }

    void listsOnlyDeniedLoggerNodes()
    {
        FakeSystem sys;
        sys.addHidraw("hidraw0", uevent("0003:00002058:00002012"));
        sys.addHidraw("hidraw1", uevent("0003:0000046D:0000C52B")); // someone else's device
        sys.addHidraw("hidraw2", uevent("0003:00002058:00002014")); // ours, usable
        sys.addHidraw("hidraw3", uevent("0003:00002058:00002015"), false); // ours, node not created yet
        sys.addHidraw("hidraw4", QByteArray()); // no uevent at all
        sys.addHidraw("hidraw11", uevent("0003:00002058:00002015"), true, true);
        // Everything but hidraw2 is denied, so hidraw1, hidraw3 and hidraw4 can be left out only
        // for their own reasons: foreign vendor, no node, no uevent.
        sys.denied = {"hidraw0", "hidraw1", "hidraw3", "hidraw4", "hidraw11"};
        const auto check = [&sys](const QString &p) { return sys.accessOf(p); };

        // The comparison covers the order too. hidraw11 is reached through a symlink, so this
        // fails if the listing skips links to folders.
        QCOMPARE(inaccessibleLoggerNodes(sys.sysfs(), sys.dev(), check),
                 QStringList({sys.dev() + "/hidraw0", sys.dev() + "/hidraw11"}));
    }

    void missingSysfsFolderMeansNothing()
    {
        QTemporaryDir dir;
        QVERIFY(inaccessibleLoggerNodes(dir.filePath("absent"), dir.path()).isEmpty());
    }

    void warnsOncePerNode()
    {
        FakeSystem sys;
        sys.addHidraw("hidraw3", uevent("0003:00002058:00002012"));
        // hidraw5 is denied from the start but has no sysfs entry or node yet, so the first call
        // counts hidraw3 alone.
        sys.denied = {"hidraw3", "hidraw5"};
        QList<QByteArray> lines;
        PermissionWarner warner(sys.sysfs(), sys.dev(), [&lines](const QByteArray &l) { lines.append(l); });
        warner.setAccessCheck([&sys](const QString &p) { return sys.accessOf(p); });

        QCOMPARE(warner.warnAboutNewNodes(), 1);
        QCOMPARE(warner.warnAboutNewNodes(), 0); // the next presence tick stays quiet
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QByteArray("datalogger: cannot open ") + QFile::encodeName(sys.dev())
                                    + "/hidraw3 (permission denied); install the udev rule 69-datalogger.rules "
                                      "(see README) and replug the logger\n");

        sys.addHidraw("hidraw5", uevent("0003:00002058:00002014")); // a second logger plugged in
        // The result is the number of nodes warned about in this call: hidraw3 is still denied but
        // was reported before, so only hidraw5 counts.
        QCOMPARE(warner.warnAboutNewNodes(), 1);
        QCOMPARE(warner.warnAboutNewNodes(), 0);
        QVERIFY(lines.last().contains("/hidraw5 (permission denied)"));
    }

    // The rule gives the nodes to the logger group: a node of that group lacks only the membership,
    // a node of any other group (no rule, or an older copy of it in /etc) lacks the rule.
    void warningSaysWhatIsMissing_data()
    {
        QTest::addColumn<QString>("nodeGroup");
        QTest::addColumn<QString>("advice");
        const QString join =
            "add yourself to the group datalogger (sudo usermod -aG datalogger $USER) and log in again";
        const QString rule = "install the udev rule 69-datalogger.rules (see README) and replug the logger";
        QTest::newRow("given to the group") << "datalogger" << join;
        QTest::newRow("root's, no rule") << "root" << rule;
        // The group name must match as a whole; a test for the prefix datalogger would give the
        // wrong advice here.
        QTest::newRow("a group of a similar name") << "dataloggers" << rule;
        QTest::newRow("group unknown") << QString() << rule;
    }

    void warningSaysWhatIsMissing()
    {
        QFETCH(QString, nodeGroup);
        QFETCH(QString, advice);
        QCOMPARE(permissionWarningText("/dev/hidraw3", nodeGroup),
                 "datalogger: cannot open /dev/hidraw3 (permission denied); " + advice);
    }

    void groupOfRealFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hidraw0");
        QCOMPARE(hidrawNodeGroup(path), QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // On Linux a new file normally takes the effective group of the process, unless its folder
        // has the setgid bit. getgrgid returns null for a group with no entry, hence the check
        // before gr_name is read.
        const struct group *own = getgrgid(getegid());
        QVERIFY(own);
        QCOMPARE(hidrawNodeGroup(path), QString::fromLocal8Bit(own->gr_name));
    }

    void accessOfRealFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hidraw0");
        QCOMPARE(hidrawNodeAccess(path), NodeAccess::Missing);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(hidrawNodeAccess(path), NodeAccess::Usable);
        // The file stays readable for its owner, so Denied here means that read access alone is
        // not enough.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner));
        // The skip comes after the first two checks, which hold for root as well.
        if (geteuid() == 0)
            QSKIP("root may read and write any file");
        QCOMPARE(hidrawNodeAccess(path), NodeAccess::Denied);
    }
};

QTEST_MAIN(PermissionCheckTest)
#include "tst_permissioncheck.moc"
