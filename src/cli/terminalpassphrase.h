#pragma once

#include <QString>

#include "view/reportsigning.h"

namespace CommandLine {

// Asks for the passphrase of the key at `keyPath` on the controlling terminal, with echo off and
// the terminal's modes restored however the question ends (an interrupt included).
ReportSigning::PassphraseSource passphraseFromTerminal(const QString &keyPath);

} // namespace CommandLine
