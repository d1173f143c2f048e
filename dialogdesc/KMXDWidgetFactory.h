#pragma once

// What the element kinds need of the widget half: one creator per kind that makes a window or
// sizer. The page installs its factory on the document before it creates the top element;
// the parse never needs one, so the parsing layer stays free of the GUI toolkit.

class wxObject;
class KMXDHBoxSizer;
class KMXDHGridSizer;
class KMXDHNotebook;
class KMXDHNBPage;
class KMXDHChoice;
class KMXDHText;
class KMXDHInput;
class KMXDHCheck;
class KMXDHSpin;
class KMXDHButton;

class KMXDWidgetFactory
{
public:
    virtual ~KMXDWidgetFactory() = default;

    // Each returns the created sizer or window, or nullptr after logging the failure.
    virtual wxObject* CreateBoxSizer(KMXDHBoxSizer& element) = 0;
    virtual wxObject* CreateGridSizer(KMXDHGridSizer& element) = 0;
    virtual wxObject* CreateNotebook(KMXDHNotebook& element) = 0;
    virtual wxObject* CreateNBPage(KMXDHNBPage& element) = 0;
    virtual wxObject* CreateChoice(KMXDHChoice& element) = 0;
    virtual wxObject* CreateText(KMXDHText& element) = 0;
    // INPUT, DATE and TIME (the element's kind tells them apart).
    virtual wxObject* CreateInput(KMXDHInput& element) = 0;
    virtual wxObject* CreateCheck(KMXDHCheck& element) = 0;
    virtual wxObject* CreateSpin(KMXDHSpin& element) = 0;
    virtual wxObject* CreateButton(KMXDHButton& element) = 0;
};
