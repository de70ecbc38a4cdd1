#pragma once

// The fixed texts of the About dialog and of the Description and To-do
// window, as the program shows them.

#include <QString>
#include <array>
#include <string_view>

namespace infotexts {

inline constexpr std::string_view AboutCaption = "About Ferrit/2";
inline constexpr std::string_view NameAndVersion = "Ferrit/2 V1.1";
inline constexpr std::string_view Copyright = "\u00a9 2026 The Ferrit developers";

inline constexpr std::string_view DescriptionCaption = "Ferrit/2 - Description";
inline constexpr std::string_view ToDoCaption = "Ferrit/2 - To do";

// Each line is shown as it stands, its eight leading blanks included; the
// "~" of line 14 is a plain character here, not a mnemonic.
inline constexpr std::array<std::string_view, 17> Description = {
    "        A simple utility to search for files or text within files.",
    "        The main reason to write yet another search utility was that",
    "        PMSEEK can not be used satisfactorily with the eWP extended",
    "        menu facility in eCS. If you pass a directory name to it, it",
    "        starts searching immediately without giving you the",
    "        opportunity to provide a string to search for.",
    "        If you do not pass the directory then you have to enter",
    "        everything by hand.",
    "        Ferrit overcomes these annoyances and provides a few other",
    "        options such as specifying a file date/time range to search.",
    "",
    "        To use with eWP under eComStation create a program object in",
    "        Local System->System Setup->Appearance->Extended Menu Options",
    "        ->Fold~er actions pointing to Ferrit.exe. Leave the",
    "        Parameters and Working directory fields blank.",
    "        It can of course be run directly, including from the command",
    "        line.",
};

inline constexpr std::array<std::string_view, 9> ToDo = {
    "        About box. Find suitable graphic.",
    "        Drop down list box history.",
    "        Zip searching.",
    "        INI file.",
    "        Add Find/Find next to editor.",
    "        Position cursor at first match in editor.",
    "        Add option to view matched lines in a separate window.",
    "        Add file date and size to results.",
    "        Add Print to Files list box & editor.",
};

/// A text of the tables as the windows show it.
inline QString shown(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace infotexts
