#pragma once

#include "dialogdesc/KMXDHandler.h"

// Stretch weights W and H (sizer proportions, not pixels) and the border of an element
// placed in a sizer.
class KMXDHSizable : public KMXDHandler
{
public:
    // Proportions are summed by the sizers: the bound keeps that sum from overflowing,
    // negative weights are meaningless.
    static constexpr int kMaxWeight = 1000;
    static constexpr int kMaxBorder = 1000;

    int GetW() const { return m_w; }
    int GetH() const { return m_h; }
    int GetBorder() const { return m_border; }

protected:
    KMXDHSizable(int kind, KMXDHandler* parent) : KMXDHandler(kind, parent) {}

    bool HandleSizeParameter(const std::string& name, const std::string& value);

private:
    int m_w = 0;
    int m_h = 0;
    int m_border = 2;
};
