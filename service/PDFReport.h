#pragma once

#include "service/PdfDocument.h"

#include <wx/arrstr.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxConfigBase;

namespace ovk {

// The instrument service the report is addressed to: the "To" column of its first page.
struct KMXServiceAddress
{
    wxString company;
    wxString street;
    wxString town; // postal code and town
    wxString country;
    wxString phone;
    wxString fax;
    wxString email;

    // The address shipped with the program.
    static KMXServiceAddress Default();
    // The address the settings give under kConfigGroup (keys "company", "street", "town",
    // "country", "phone", "fax", "email"), each line the default's where it is not set.
    static KMXServiceAddress FromConfig(const wxConfigBase* config);
    static constexpr const char* kConfigGroup = "/report";
    // Each line the report's fonts cannot print whole: its key and the characters that are
    // printed as "?" in its place.
    std::vector<std::pair<wxString, wxString>> Unprintable() const;
};

// What the first part of a report says about the instrument.
struct KMXReportFacts
{
    wxString model;
    wxString date;
    wxString time;
    wxString serial;
    wxString firmware;
    wxArrayString options; // pairs of label and value
};

// The problem report document: A4 portrait in millimetres, Times, no header or footer.
// The report thread writes the fixed part and the template part into it; the action that
// started the report saves it and shows it in the desktop's PDF viewer.
class PDFReport : public PdfDocument
{
public:
    // Indices of the sender texts (the report form's fields).
    enum Sender
    {
        kName, kCompany, kStreet, kCity, kCountry, kTel, kFax, kEmail,
        kCalibrated, kAdjusted, kDescription, kSenderCount
    };

    // Starts a viewer process from an argument vector; false when it could not be created.
    using Starter = std::function<bool(const std::vector<std::string>& argv)>;

    enum ViewerResult
    {
        kViewerStarted = 0,
        kNoViewer = -1,     // no program to show PDF files with
        kNoCommand = -2,    // the viewer named by the setting is not a program
        kStartFailed = -3,  // the viewer process could not be created
        kNoFile = -4        // the file to show does not exist
    };

    PDFReport();

    void SetSenderTexts(const wxArrayString& texts) { m_sender = texts; }
    const wxArrayString& GetSenderTexts() const { return m_sender; }
    void SetServiceAddress(const KMXServiceAddress& address) { m_service = address; }
    const KMXServiceAddress& GetServiceAddress() const { return m_service; }

    // Cells row by row, columns wide enough for their widest text plus the column's extra
    // width. styles (optional): the font style of each cell from the first on.
    void WriteTable(const wxArrayString& cells, int columns, const std::vector<double>& extraWidths,
                    double lineHeight, const wxArrayString* styles = nullptr);

    // The report's first part: title, the instrument's time, both addresses, the problem
    // description, the calibration dates and the table of serial number, software version
    // and options. cellWidth is the width of its one-line cells, lineHeight every row's.
    void WriteFixedPart(const KMXReportFacts& facts, double cellWidth, double lineHeight);

    // Shows a saved report in the desktop's PDF viewer: the program named by the environment
    // variable WATTORA_PDF_VIEWER or else "xdg-open" found on the PATH, given the file as its
    // only argument.
    // The link of the service's e-mail address: "mailto:", the address percent-encoded from
    // its UTF-8 bytes (RFC 6068), "?subject=" and subject, which is already encoded.
    static wxString MailtoLink(const wxString& address, const wxString& subject);

    static int OpenInViewer(const wxString& path, const Starter& start);
    // The viewer program OpenInViewer would start, empty when there is none.
    static wxString FindViewer();

private:
    wxString Sender(int index) const;
    // The calibration and adjustment dates, each with a line to fill in by hand.
    void WriteDates(double cellWidth, double lineHeight);

    wxArrayString m_sender;
    KMXServiceAddress m_service;
};

} // namespace ovk
