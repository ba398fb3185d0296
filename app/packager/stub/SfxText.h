#pragma once
// The installer's texts and folder values (the per-user folders, trimming and
// the desktop-entry and XML text are the platform core's): the % codes of folders and messages, arguments split as a shell would
// without running one, and the names of its desktop files.
#include <array>
#include <map>
#include <string>
#include <vector>

namespace mv::sfx {

// An environment variable, "" when unset.
std::string Env(const char* name);
// The non-blank lines of a text (CR LF or LF).
std::vector<std::string> Lines(const std::string& text);

// The codes of folder values: %e the installer's folder, %t the temporary
// folder, %r a new random subfolder, %s, %w, %v and %p the per-user stand-ins
// for the system, Windows, fixed-disk and programs folders, %% a "%". "\"
// becomes "/". Unknown codes stay as they are.
std::string ExpandFolderCodes(const std::string& text, const std::string& selfFolder);
// The codes of messages: %d the destination, %e the error number, %f the file,
// %n the disk, %c the host name, %s the share (none here), %% a "%"; other
// letters given in values too (%r the reason of a failure).
std::string ExpandMessageCodes(const std::string& text, const std::map<char, std::string>& values);

// Splits a parameter text into arguments the way a shell would quote them
// (blanks separate, single and double quotes group, backslash escapes), but
// runs no shell.
std::vector<std::string> SplitArguments(const std::string& text);

// The file name of a desktop entry and of its group, made of the group's name:
// lower-case letters, digits and "-".
std::string DesktopId(const std::string& name);

// The languages the installer's own texts come in, in the order of the program's
// string tables' columns.
enum class TSfxLanguage { slPortuguese, slEnglish, slSpanish };

// The texts a stub says on its own, with no settings to take them from (the
// program's strings of the same meaning, which the test of the stub compares
// them with): the wrong-password text an installer carries (its string 9), by
// which the installer's language is told, and what a run with --quiet says when
// the next disk would have to be asked for (%n the disk, %f the file).
extern const std::array<const char*, 3> WrongPasswordTexts;
extern const std::array<const char*, 3> QuietNextDiskTexts;
// An installer cut short before its first member (%f the installer); --quiet on
// an installer that needs a password; a member the destination had no room for
// (%f the member, %d the destination), and the files replaced before that.
extern const std::array<const char*, 3> CutShortTexts;
extern const std::array<const char*, 3> QuietPasswordTexts;
extern const std::array<const char*, 3> DiskFullTexts;
extern const std::array<const char*, 3> ReplacedStayTexts;
// Why the next disk of a spanned installer is asked for again: the disk just read
// is still in, a disk read earlier is in, the drive is empty, a later disk is in,
// the disk holds no part of the installer (%f the part's file).
extern const std::array<const char*, 3> SameDiskTexts;
extern const std::array<const char*, 3> EarlierDiskTexts;
extern const std::array<const char*, 3> NoDiskTexts;
extern const std::array<const char*, 3> LaterDiskTexts;
extern const std::array<const char*, 3> NotOnDiskTexts;

// The language of an installer: the one its wrong-password text (its string 9)
// is written in; for an installer without it, the user's, chosen as the program
// chooses it: MORVELAN_LANG (pt, en, es or the table bases 10000, 20000, 50000),
// else the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set (English
// unless it starts with "pt" or "es").
TSfxLanguage InstallerLanguage(const std::string& wrongPasswordText);

} // namespace mv::sfx
