/*
 * Turns a board description into INI-style text with CRLF line ends; a key appears only if its
 * section is on and its value non-empty.
 */
#include "tools/board_fixtures.h"

std::string board_description_text(const board_fixture& board)
{
    std::string text = "; board description\r\n";
    if (board.board_section) {
        text += "[Board]\r\n";
        if (!board.size.empty())
            text += "Size=" + board.size + "\r\n";
    }
    if (board.file_names_section) {
        text += "[FileNames]\r\n";
        if (!board.picture.empty())
            text += "FileName0=" + board.picture + "\r\n";
    }
    return text;
}
