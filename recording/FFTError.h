#pragma once

#include <exception>

namespace fft {

// The one failure of the FFT helpers that is thrown rather than returned: the transform or
// the window of a size cannot be set up. Carries the numeric layer's status and its text
// (static storage, not owned).
class FFTError : public std::exception
{
public:
    FFTError(const char* text, int status) noexcept
        : m_text(text), m_status(status), m_hasText(text != nullptr)
    {
    }
    FFTError(const FFTError& other) noexcept = default;
    FFTError& operator=(const FFTError& other) noexcept = default;

    const char* what() const noexcept override { return m_hasText ? m_text : "FFT error"; }
    int GetStatus() const noexcept { return m_status; }
    bool HasText() const noexcept { return m_hasText; }

private:
    const char* m_text;
    int m_status;
    bool m_hasText;
};

} // namespace fft
