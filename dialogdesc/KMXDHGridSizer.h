/*
 * Describes a grid sizer: its row and column counts and the indexes that may grow. HandleParameter
 * fills the fields, and Parse checks the indexes once the whole element is read, so they are known
 * to fit the grid only after a successful Parse.
 */
#pragma once

#include "dialogdesc/KMXDHContainer.h"

#include <vector>

class KMXDHGridSizer : public KMXDHContainer
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("GRIDSIZER") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHGridSizer(parent); }
    };

    // The toolkit's grid sizer allocates per row and column: a bound keeps a hostile count
    // from exhausting memory.
    static constexpr int kMaxCells = 1000;

    explicit KMXDHGridSizer(KMXDHandler* parent) : KMXDHContainer(KMXD_GRIDSIZER, parent) {}

    const char* Parse(const char* pos) override;
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    int GetRows() const { return m_rows; }
    int GetCols() const { return m_cols; }
    const std::vector<int>& GetGrowCols() const { return m_growCols; }
    const std::vector<int>& GetGrowRows() const { return m_growRows; }

private:
    // 0 when not given, which Parse takes as no upper limit for m_growRows.
    int m_rows = 0;
    int m_cols = 0;
    // Indexes count from 0; an empty list passes Parse.
    std::vector<int> m_growCols;
    std::vector<int> m_growRows;
};
