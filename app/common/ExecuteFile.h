#pragma once
// Starting a program, or opening a file with the user's default application for it.
#include <string>
#include <vector>

namespace mv {

// Show commands as callers pass them (the window manager decides how windows appear).
constexpr int swHide = 0, swShowNormal = 1, swShow = 5;

// Starts file (a program, with parameters) or opens it with its default application,
// in folder; returns the shell's code, above 32 on success. Texts are never cut.
int ExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder,
                int showCommand);

// Opens a document with the default application for its type (asType: the default
// application of that type instead), never running the file itself: a program or a
// script has no association (31). Codes as ExecuteFile.
int OpenDocument(const std::string& path, const std::string& asType = {});

// Starts program with arguments, each handed over whole (no shell, no splitting);
// a bare name is looked up on PATH. Codes as ExecuteFile (2 when it is not found).
int StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder = {});

// Starts a helper that hands the work to another program and ends (a mailer such as
// xdg-email): its failure to find one (a non-zero end within a few seconds) is a
// failure here too (a code of 32 or less).
int StartHelperProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace mv
