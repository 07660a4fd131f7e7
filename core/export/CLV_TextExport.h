#pragma once
// The plain text export of a wallet: one line per shown entry, in the order the wallet window
// shows them, nine fields each followed by a tab:
//   title, web address, user name, password, notes, category, browser, user-name label,
//   password label.
// Inside a field every tab becomes "»" (U+00BB) and every carriage return and every line feed
// becomes "¬" (U+00AC), one for one, so a line never breaks inside a field. Lines are separated
// by a line feed; none follows the last line. User names and passwords are written with their
// references to other entries resolved, as the user sees them when copying.
//
// The file written for the user is UTF-16 little-endian with a byte-order mark and CR LF line
// breaks (LVTextFileBytes).

#include "export/CLV_ExportPieces.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_Document;

// Replaces text with the export of the document's shown entries. A document that keeps its
// entries encrypted has no texts to export: code 21.
void ExportAsText(const CLV_Document& document, CLV_String& text);

// The bytes LVTextFileBytes gives for the text ExportAsText makes of the document, made without
// that text in one piece. Code 21 as there.
void LVExportTextFileBytes(const CLV_Document& document, CLV_MemoryBlock& bytes);
// The same bytes handed to write a few hundred kilobytes at a time, never gathered whole.
void LVExportTextFilePieces(const CLV_Document& document, const LVExportPiecesWriter& write);
// The bytes of a text file written for the user: the mark FF FE, then the text as UTF-16
// little-endian with every line feed that does not follow a carriage return written as CR LF.
void LVTextFileBytes(const CLV_String& text, CLV_MemoryBlock& bytes);
