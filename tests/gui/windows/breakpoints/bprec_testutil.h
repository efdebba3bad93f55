// Log capture of the record tests: every line the log reaches the console with, so that a test
// states the warnings it expects and fails on any other.
#pragma once

#include <QString>
#include <QStringList>

// Installs the capture; Take returns the lines since the last Take and clears them.
void BPREC_TEST_StartLog();
void BPREC_TEST_StopLog();
QStringList BPREC_TEST_TakeLog();
