#pragma once

// Captures the error log while a test parses, so that the messages and their order can be
// compared with what a description should produce.

#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDElements.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class KMXDErrorLog : public wxLog
{
public:
    std::vector<std::string> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level == wxLOG_Error)
            errors.push_back(msg.utf8_string());
    }
};

class KMXDLogTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = wxLog::SetActiveTarget(&m_log); }
    void TearDown() override { wxLog::SetActiveTarget(m_previous); }

    const std::vector<std::string>& Errors() const { return m_log.errors; }
    void ClearErrors() { m_log.errors.clear(); }

    // Parses text into a fresh document kept by the fixture.
    bool Parse(const std::string& text)
    {
        m_log.errors.clear();
        m_doc = std::make_unique<KMXDDocument>();
        return m_doc->Parse(text);
    }
    KMXDDocument& Doc() { return *m_doc; }
    KMXDHandler* Top() { return m_doc->GetTopElement(); }

private:
    KMXDErrorLog m_log;
    wxLog* m_previous = nullptr;
    std::unique_ptr<KMXDDocument> m_doc;
};

inline const std::string kParseFailed = "Parsing the source failed!";

inline std::string HandlingParameter(const std::string& name)
{
    return "Error handling the parameter '" + name +
           "'. Please check for syntactical and semantical correctness.";
}

// A description that must fail, with the messages it logs, innermost first.
struct KMXDFailureCase
{
    const char* name;
    std::string text;
    std::vector<std::string> messages;
};

class KMXDFailureTest : public KMXDLogTest, public ::testing::WithParamInterface<KMXDFailureCase>
{
protected:
    void CheckFailure()
    {
        const KMXDFailureCase& f = GetParam();
        EXPECT_FALSE(Parse(f.text));
        EXPECT_EQ(Errors(), f.messages);
        EXPECT_EQ(Top(), nullptr);
    }
};

inline std::string KMXDCaseName(const ::testing::TestParamInfo<KMXDFailureCase>& info)
{
    return info.param.name;
}

template <class T>
T& As(KMXDHandler* h)
{
    T* t = dynamic_cast<T*>(h);
    if (!t)
        throw std::runtime_error("element missing or of another kind");
    return *t;
}
