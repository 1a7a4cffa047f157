/*
 * Builds a callable that opens the controlling terminal, prompts with echo off and reads one line
 * as the passphrase. The terminal descriptor and its original modes sit in file-level variables,
 * because a signal handler can reach nothing else. Both are set before the handlers are installed,
 * and the modes are restored before the previous handlers return, so an interrupt during the
 * question finds what it needs.
 */
#include "cli/terminalpassphrase.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace CommandLine {

namespace {

// The longest passphrase taken; OpenSSL takes no longer one either.
constexpr int MostPassphraseBytes = 1023;

// The terminal whose echo is off, for the signal handler to turn it back on.
int quietTerminal = -1;
termios echoingModes{};
constexpr int Interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal stays blocked while its handler runs, so the raised one is delivered on return and
// ends the process by the default action, as the parent process expects to see.
void restoreAndResignal(int signal)
{
    if (quietTerminal >= 0)
        tcsetattr(quietTerminal, TCSAFLUSH, &echoingModes);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Carries on after short writes and interrupted calls; other errors end it silently.
void writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace

ReportSigning::PassphraseSource passphraseFromTerminal(const QString &keyPath)
{
    // The path is captured by value, since the callable outlives this call.
    return [keyPath](QByteArray &passphrase, QString &error) {
        const QString noTerminal = QStringLiteral("%1 is protected by a passphrase and there is no terminal to ask for "
                                                  "it; give --sign-passphrase-file FILE")
                                       .arg(keyPath);
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) {
            error = noTerminal;
            return false;
        }
        termios modes{};
        if (tcgetattr(terminal, &modes) != 0) {
            ::close(terminal);
            error = noTerminal;
            return false;
        }
        echoingModes = modes;
        quietTerminal = terminal;
        struct sigaction restore = {};
        restore.sa_handler = restoreAndResignal;
        sigemptyset(&restore.sa_mask);
        struct sigaction previous[std::size(Interruptions)];
        for (size_t i = 0; i < std::size(Interruptions); ++i)
            sigaction(Interruptions[i], &restore, &previous[i]);
        // Quiet before the prompt: what is typed once it shows must be neither echoed nor flushed.
        modes.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &modes);
        writeAll(terminal, QStringLiteral("Passphrase for %1: ").arg(keyPath).toUtf8());

        char line[MostPassphraseBytes + 1];
        int length = 0;
        bool ended = false;
        bool tooLong = false;
        // Bytes past the limit are read but not stored: a line of 1024 bytes keeps 1023 and sets
        // tooLong. The newline is not stored.
        for (char c; !ended;) {
            const ssize_t read = ::read(terminal, &c, 1);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0 || c == '\n')
                ended = true;
            else if (length < MostPassphraseBytes)
                line[length++] = c;
            else
                tooLong = true;
        }
        tcsetattr(terminal, TCSAFLUSH, &echoingModes);
        quietTerminal = -1;
        for (size_t i = 0; i < std::size(Interruptions); ++i)
            sigaction(Interruptions[i], &previous[i], nullptr);
        // The typed Enter was not echoed, so the cursor is still on the prompt's line.
        writeAll(terminal, "\n");
        ::close(terminal);
        passphrase = QByteArray(line, length);
        // Unlike a plain memset, this is not optimised away although the buffer is never read
        // again.
        explicit_bzero(line, sizeof line);
        if (tooLong) {
            error = QStringLiteral("the passphrase is longer than %1 bytes").arg(MostPassphraseBytes);
            return false;
        }
        return true;
    };
}

} // namespace CommandLine
