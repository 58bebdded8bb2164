#pragma once
// The Tarn text routines: every caption and message text of a Tarn control is looked up
// by its text key, and the Tarn start-up registers TarnText as the library's text
// provider (LibraryText in KwDBCtrls.h).

#include <QByteArray>
#include <QMutex>
#include <QString>

// The code page the Tarn units convert byte texts with; 0 until the Tarn start-up sets
// it (to 950), meaning UTF-8.
extern int TarnCodePage;

// The text for `key`: the default text with every "#LF" turned into a line feed and every
// "#CR" into a carriage return. The key names the text; no other text is kept for it.
QString TarnText(const QString &Text, const QString &Key);

// The key of a control that has no BG_NO of its own: "CLASS&NAME&BG_NO&&" in upper case
// (TMUTISALARY_NO_SELECTFORM&LABEL1&BG_NO&&).
QString MakeTextKey(const QString &FormClassName, const QString &ControlName);

// Byte texts in TarnCodePage (Big5 for 950, UTF-8 otherwise).
QByteArray TarnTextToBytes(const QString &Text);
QString TarnBytesToText(const QByteArray &Bytes);

// Guards the shared text lists of the Tarn units; it exists from the Tarn start-up on.
QMutex *TarnTextLock();
