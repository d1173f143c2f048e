/*
 * Splits a script into printed pages counted from 1, using only the arguments passed in, and holds
 * the one settings record, created on first use.
 */
#include "scripteditor/ScriptPageLayout.h"

#include "scripteditor/EditorSettings.h"

#include <algorithm>

namespace ovk {

EditorSettings& GetEditorSettings()
{
    static EditorSettings settings;
    return settings;
}

int ScriptPageLayout::PageCount(int lineCount, int linesPerPage)
{
    linesPerPage = std::max(linesPerPage, 1);
    lineCount = std::max(lineCount, 0);
    // A partly filled page counts: 101 lines at 50 give 3 pages, 0 lines give none.
    return lineCount / linesPerPage + (lineCount % linesPerPage ? 1 : 0);
}

bool ScriptPageLayout::HasPage(int page, int lineCount, int linesPerPage)
{
    if (page < 1)
        return false;
    // Widened first, since a large page number could overflow an int product.
    return static_cast<long long>(page - 1) * std::max(linesPerPage, 1) < lineCount;
}

int ScriptPageLayout::LineHeight(int clientHeight, int linesOnScreen)
{
    const int divisor = std::max(linesOnScreen - 1, 1);
    return std::max(clientHeight / divisor, 1);
}

int ScriptPageLayout::LinesPerPage(int pageHeight, int lineHeight, double scale)
{
    // The negated test also catches not-a-number.
    if (!(scale > 0))
        scale = 1.0;
    const int lines = static_cast<int>((pageHeight / std::max(lineHeight, 1)) / scale);
    return std::max(lines, 1);
}

void ScriptPageLayout::PageLines(int page, int linesPerPage, int lineCount, int& first, int& last)
{
    linesPerPage = std::max(linesPerPage, 1);
    first = std::max(page - 1, 0) * linesPerPage;
    last = std::min(first + linesPerPage, lineCount);
    // A page past the end becomes an empty range: page 4 of 101 lines at 50 gives 101 to 101.
    first = std::min(first, lineCount);
}

} // namespace ovk
