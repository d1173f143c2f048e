#pragma once

// The abstract base of every element of a dialog description: the element's common
// parameters, its place in the tree and the parse of its line.

#include <wx/string.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

class wxObject;
class KMXDDocument;
class KMXDWidgetFactory;

// Kind numbers; their order carries meaning (3 and 4 are sizers, 5 and above create windows,
// up to 14 take the size parameters).
enum KMXDKind
{
    KMXD_HANDLER = 0,
    KMXD_SIZABLE = 1,
    KMXD_CONTAINER = 2,
    KMXD_BOXSIZER = 3,
    KMXD_GRIDSIZER = 4,
    KMXD_NOTEBOOK = 5,
    KMXD_NBPAGE = 6,
    KMXD_CHOICE = 7,
    KMXD_TEXT = 8,
    KMXD_INPUT = 9,
    KMXD_DATE = 10,
    KMXD_TIME = 11,
    KMXD_CHECK = 12,
    KMXD_SPIN = 13,
    KMXD_BUTTON = 14,
    KMXD_OPTION = 15
};

// Bounds that keep an instrument's description from harming the page built from it.
// An element with ID n gets the window id n + 20000 (KMXDWindowId): window ids are int on
// this toolkit, so any ID up to INT_MAX - 20000 maps without overflow, and the offset keeps
// every description ID clear of the toolkit's own ids (its standard ids lie below 6000, its
// generated ones are negative). Negative IDs are refused: they would reach those.
constexpr int KMXD_WINDOW_ID_BASE = 20000;
constexpr int KMXD_MAX_ID = INT_MAX - KMXD_WINDOW_ID_BASE;
constexpr int KMXDWindowId(int id)
{
    return id + KMXD_WINDOW_ID_BASE;
}
// The element ID of a window id made by KMXDWindowId; -1 for any other window id.
constexpr int KMXDElementId(int windowId)
{
    return windowId >= KMXD_WINDOW_ID_BASE ? windowId - KMXD_WINDOW_ID_BASE : -1;
}
// Real pages nest well below ten levels; the bound keeps the recursive parse off the
// end of the stack.
constexpr int KMXD_MAX_DEPTH = 32;
// Parameter names are stored in 63 characters, values in 254.
constexpr std::size_t KMXD_MAX_NAME = 63;
constexpr std::size_t KMXD_MAX_VALUE = 254;

// One name=value pair as read from the text (raw ISO-8859-1 bytes, doubled quotes folded).
struct KMXDParamPair
{
    std::string name;
    std::string value;
};

class KMXDHandler
{
public:
    // One registration record per keyword; makes new handlers of its kind.
    class plug
    {
    public:
        explicit plug(const char* keyword);
        virtual ~plug() = default;
        plug(const plug&) = delete;
        plug& operator=(const plug&) = delete;

        virtual KMXDHandler* Create(KMXDHandler* parent) const = 0;

        const char* GetKeyword() const { return m_keyword; }
        std::size_t GetLength() const { return m_length; }

    private:
        const char* m_keyword;
        std::size_t m_length;
    };

    virtual ~KMXDHandler();
    KMXDHandler(const KMXDHandler&) = delete;
    KMXDHandler& operator=(const KMXDHandler&) = delete;

    // pos is the element's keyword; returns the position behind the element and its
    // children, or nullptr on failure (the messages are logged).
    virtual const char* Parse(const char* pos) = 0;
    // Makes the element's window or sizer through the document's widget factory; nullptr on
    // failure. An OPTION makes nothing: its CHOICE reads the OPTION's label.
    virtual wxObject* Create() = 0;
    // True when the pair was taken.
    virtual bool HandleParameter(const std::string& name, const std::string& value) = 0;

    int kind() const { return m_kind; }
    bool IsSizer() const { return m_kind == KMXD_BOXSIZER || m_kind == KMXD_GRIDSIZER; }

    KMXDHandler* GetParent() const { return m_parent; }
    KMXDDocument* GetDocument() const { return m_document; }
    void SetDocument(KMXDDocument* document) { m_document = document; }
    // 0 for the top element.
    int GetDepth() const { return m_depth; }

    int GetId() const { return m_id; }
    bool IsEnabled() const { return m_enabled; }
    const std::vector<int>& GetAffects() const { return m_affects; }

    // The element's line: keyword and pairs; returns the position behind the line.
    const char* ParseParameters(const char* pos);
    // One pair; an empty name means the line ended. Returns the position behind the pair.
    const char* ParseParameter(const char* pos, KMXDParamPair& pair);

protected:
    KMXDHandler(int kind, KMXDHandler* parent);

    bool HandleCommonParameter(const std::string& name, const std::string& value);

    // Number parameters: false (with a message) when the value lies outside [lo, hi].
    static bool TakeNumber(const std::string& name, const std::string& value, int lo, int hi,
                           int& out);
    static bool TakeFlag(const std::string& value) { return !value.empty() && value[0] == '1'; }
    static wxString TakeText(const std::string& value);
    // Logs "no widget factory" when the document has none.
    KMXDWidgetFactory* GetFactory() const;

private:
    const int m_kind;
    KMXDHandler* m_parent;
    KMXDDocument* m_document;
    int m_depth;
    int m_id = 0;
    bool m_enabled = true;
    std::vector<int> m_affects;
};
