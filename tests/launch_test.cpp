// The program started as a user starts it: from a shell with arguments, and from its desktop
// entry as a file manager does. It runs a copy of the program that reports what its window
// showed (support/window_probe.cpp). These tests need a real X server and start a new one (see
// CMakeLists.txt), on which the program's windows show.

#include "os/save_backup.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>

#include <filesystem>

namespace {

constexpr int Patience = 30000;  // milliseconds; the machine may be busy

const char* const ShiftJisText = "\x93\xFA\x96\x7B\r\nabc";  // 日本, abc

struct Run {
    int exitCode = -1;
    QString output;
    QString report;  // null when the program wrote none
};

// Runs the program with the arguments in `folder`, without an X display unless `onDisplay`, and
// waits for it to end.
Run RunProgram(const QStringList& arguments, const QString& folder, bool onDisplay, const QString& reportPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIRVEN_PROBE_REPORT"), reportPath);
    if (!onDisplay) environment.remove(QStringLiteral("DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PROBED_PROGRAM), arguments);
    Run run;
    if (!program.waitForFinished(Patience)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.output = QString::fromUtf8(program.readAllStandardOutput());
    QFile report(reportPath);
    if (report.open(QIODevice::ReadOnly)) run.report = QString::fromUtf8(report.readAll());
    report.remove();
    return run;
}

}  // namespace

class LaunchTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        outer = std::make_unique<ScratchFolder>();
        folder = QString::fromStdString(outer->File("files"));
        std::filesystem::create_directories(outer->File("files/sub"));
        WriteBytes(outer->File("files/a.dat"), ShiftJisText);
        WriteBytes(outer->File("files/b.dat"), "b");
    }

    void cleanup() { outer.reset(); }

    void Arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");  // "F" stands for the files' folder
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<bool>("onDisplay");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("report");  // null: no window was made

        const QString missing = Text("box: ファイル \"F/%1\". No such file or directory は開けません.\ntext: ");
        QTest::newRow("no argument opens the window empty") << QStringList() << "F" << true << 0 << ""
                                                            << "text: ";
        QTest::newRow("one file is read") << QStringList{"F/a.dat"} << "F" << true << 0 << "" << Text("text: 日本\nabc");
        QTest::newRow("a missing file is named, the window stays empty")
            << QStringList{"F/missing.dat"} << "F" << true << 0 << "" << missing.arg("missing.dat");
        QTest::newRow("of two files the first is read, and the user told")
            << QStringList{"F/a.dat", "F/b.dat"} << "F" << true << 0 << ""
            << Text("box: ファイルは一度に一つずつ読み込みます。\"F/a.dat\" を読み込みます。\ntext: 日本\nabc");
        QTest::newRow("a relative path is taken from the current folder")
            << QStringList{"../a.dat"} << "F/sub" << true << 0 << "" << Text("text: 日本\nabc");
        QTest::newRow("a missing relative path is named in full")
            << QStringList{"gone.dat"} << "F/sub" << true << 0 << "" << missing.arg("sub/gone.dat");
        QTest::newRow("after -- an option is a file name")
            << QStringList{"--", "--help"} << "F" << true << 0 << "" << missing.arg("--help");
        QTest::newRow("Qt takes its own options")
            << QStringList{"-display", qEnvironmentVariable("DISPLAY"), "F/a.dat"} << "F" << false << 0 << "" << Text("text: 日本\nabc");
        QTest::newRow("--help needs no display") << QStringList{"F/a.dat", "--help"} << "F" << false << 0 << "Usage: kirven [FILE]\n"
                                                 << QString();
        QTest::newRow("--version needs no display") << QStringList{"--version"} << "F" << false << 0 << "KIRVEN 1.0\n" << QString();
        QTest::newRow("an unknown option is refused") << QStringList{"-x", "F/a.dat"} << "F" << true << 2 << "" << QString();
    }

    void Arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, workingFolder);
        QFETCH(bool, onDisplay);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, report);

        for (QString& argument : arguments) argument = Placed(argument);
        const Run run = RunProgram(arguments, Placed(workingFolder), onDisplay, QString::fromStdString(outer->File("report")));
        QCOMPARE(run.exitCode, exitCode);
        // The output as a whole where none is expected; otherwise how it starts.
        QCOMPARE(output.isEmpty() ? run.output : run.output.left(output.size()), output);
        // The window paints before it reads a file given: the first paint shows no text.
        QCOMPARE(run.report, report.isNull() ? report : "first paint: \n" + report.replace("F/", folder + "/"));
    }

    // As a file manager's "Open with" does: the desktop entry started with the file chosen, its
    // name holding a space and Japanese letters.
    void DesktopEntryOpensTheFile()
    {
        const QString file = folder + Text("/名前 with space.dat");
        WriteBytes(file.toStdString(), ShiftJisText);
        const QString reportPath = QString::fromStdString(outer->File("report"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIRVEN_PROBE_REPORT"), reportPath);
        // The entry starts "kirven" from the search path: the probed copy, found first.
        environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(PROBED_PROGRAM)).path() + ":" + environment.value("PATH"));
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.setProcessChannelMode(QProcess::ForwardedChannels);
        launcher.start(QStringLiteral("gio"), {QStringLiteral("launch"), QStringLiteral(DESKTOP_ENTRY), file});
        QVERIFY(launcher.waitForFinished(Patience));
        QCOMPARE(launcher.exitCode(), 0);

        QFile report(reportPath);
        QTRY_VERIFY_WITH_TIMEOUT(report.exists(), Patience);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(report.readAll()), Text("first paint: \ntext: 日本\nabc"));
    }

    // A save in place killed half-way left its backup in the state folder and the file torn: the
    // program's start puts the file right before it reads it.
    void AFileWhoseSaveInPlaceWasKilledIsPutRightBeforeItIsRead()
    {
        const std::string path = std::filesystem::canonical(outer->File("files/a.dat")).string();
        const std::string stateHome = outer->File("state");
        {
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            SaveBackup backup(stateHome + "/kirven");
            QVERIFY(backup.Keep(file, path, {"torn"}));
            backup.Leave();
            close(file);
        }
        // The same file, its first bytes new, as a save in place writes it.
        WriteBytes(path, "torn" + std::string(ShiftJisText).substr(4));

        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome));
        const Run run = RunProgram({QString::fromStdString(path)}, folder, true, QString::fromStdString(outer->File("report")));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(run.report, Text("first paint: \ntext: 日本\nabc"));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(stateHome + "/kirven"), {}), 0);
    }

private:
    // The files' folder in place of a leading "F".
    QString Placed(const QString& name) const { return name.startsWith('F') ? folder + name.mid(1) : name; }

    std::unique_ptr<ScratchFolder> outer;
    QString folder;
};

QTEST_GUILESS_MAIN(LaunchTest)

#include "launch_test.moc"
