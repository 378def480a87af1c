// The application object: shows the main dialog modally and ends with it.
#pragma once

class CKovalenApp {
public:
    virtual ~CKovalenApp() = default;
    // Runs the dialog; returns false so that no message loop follows.
    bool InitInstance();
};
