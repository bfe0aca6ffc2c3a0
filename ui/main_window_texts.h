// Texts of the main window that are pure functions: the window title, the office-style
// hints, and the status bar's path shortened to a pixel width.
#pragma once

#include <QString>

class QFontMetrics;
class QSize;

namespace haldrix::ui {

// The caption after the first activation (the design caption is kDesignCaption).
inline constexpr const char* MainWindowTitle = "Haldrix Suite for FT900";
inline constexpr const char* kDesignCaption = "Tarvosyn - FT900";
// The band the window shows on the simulated target.
inline constexpr const char* kSimulatedBand = "Simulated target \u2014 no programmer library found";
// The question before an erase that the user started (Yes, No; No is the default).
inline constexpr const char* kEraseQuestion = "Erase the whole flash of the target?";
// Width the status bar's file text is shortened to.
inline constexpr int kStatusPathWidth = 163;

// The window title, marked when the programmer library is our simulated target.
QString MainWindowCaption(bool simulated);

// An office hint as rich text: the title in bold, the notes below it (none when empty).
// (No footer offers F1: the program has no help pages to open.)
QString OfficeHintHtml(const QString& title, const QString& notes);
// The same hint as plain text for assistive technology: "Write Code: Write your code to MCU".
QString OfficeHintPlain(const QString& title, const QString& notes);

// The path as it fits in `width` pixels of `metrics`: unchanged when it fits; otherwise
// the leading folders give way, one after the other, to "..." (the root stays while it
// can: "/.../b/c/file.hex", then ".../file.hex"); a file name that does not fit alone is
// shortened at its start so that the extension stays visible.
QString ShortenPathToWidth(const QString& path, const QFontMetrics& metrics, int width);

// A status line's text as it fits in `box` (wrapped at words by `metrics`): unchanged when it
// fits; otherwise its longest words (a file name, as a rule) are elided in the middle, the
// longest first, until the whole text fits, so that what follows the name (a result's
// "verified" and its time) always shows.
QString FitStatusText(const QString& text, const QFontMetrics& metrics, const QSize& box);

} // namespace haldrix::ui
