#pragma once
// How a core error that nobody handled reaches the user: a box titled "Lockvale Exception" with
// "Program Error: " and the error's source unit, function, line and message, or its message and
// code when it carries no line.

#include <QString>

class CLV_Exception;

QString LVProgramErrorText(const CLV_Exception& error);
void LVShowProgramError(const CLV_Exception& error);
