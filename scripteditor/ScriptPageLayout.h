#pragma once

namespace ovk {

// How the script's lines fall onto printed pages. Every quotient is guarded: a control that
// shows no line yet or a page smaller than one line still gives one line per page.
struct ScriptPageLayout
{
    static constexpr int kDefaultLinesPerPage = 50;

    static int PageCount(int lineCount, int linesPerPage);
    static bool HasPage(int page, int lineCount, int linesPerPage);
    // The height of one line from the control's client height and the lines it shows.
    static int LineHeight(int clientHeight, int linesOnScreen);
    // Lines that fit on a page of `pageHeight` device units at `scale`.
    static int LinesPerPage(int pageHeight, int lineHeight, double scale);
    // The first line of `page` and the line after its last one.
    static void PageLines(int page, int linesPerPage, int lineCount, int& first, int& last);
};

} // namespace ovk
