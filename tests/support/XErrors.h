#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

#include <gtest/gtest.h>

#include <memory>

namespace sv::test
{
/** Makes the handler Xlib's error handler for the process, where there is an Xlib. */
inline void setXErrorHandler (int (*handler) (void*, void*))
{
#if JUCE_LINUX || JUCE_BSD
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (handler);
#else
    juce::ignoreUnused (handler);
#endif
}

/** Whether there is an X display to open windows on (the test runner provides one through xvfb-run). */
inline bool hasXDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Counts X errors instead of letting Xlib end the process. Install it once JUCE has opened its
    display (after the first use of the desktop): JUCE installs its own handlers then. Without a
    window manager JUCE asks for window properties named by atoms nobody created; those BadAtom
    replies are counted apart as expected. */
struct XErrorCounter
{
    /** The head of Xlib's XErrorEvent. */
    struct ErrorEvent
    {
        int type;
        void* display;
        unsigned long resourceId;
        unsigned long serial;
        unsigned char errorCode, requestCode, minorCode;
    };

    XErrorCounter()
    {
        setXErrorHandler (&onError);
        errors = 0;
        expected = 0;
    }

    static int onError (void*, void* event)
    {
        constexpr unsigned char badAtom = 5, changeProperty = 18, getProperty = 20;
        const auto* e = static_cast<const ErrorEvent*> (event);
        if (e->errorCode == badAtom && (e->requestCode == changeProperty || e->requestCode == getProperty))
        {
            ++expected;
            return 0;
        }
        lastError = e->errorCode;
        lastRequest = e->requestCode;
        ++errors;
        return 0;
    }

    /** Errors other than the expected BadAtom replies. */
    static inline int errors = 0;
    static inline int expected = 0;
    static inline int lastError = 0, lastRequest = 0;
};

/** Opens JUCE's display connection, which installs JUCE's own X error handlers, then counts X
    errors from there on. */
inline std::unique_ptr<XErrorCounter> countXErrors()
{
    juce::Desktop::getInstance().getDisplays();
    return std::make_unique<XErrorCounter>();
}

/** Whether no X error came, other than the expected ones, since the counter was installed. */
inline ::testing::AssertionResult noXErrors()
{
    if (XErrorCounter::errors == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << XErrorCounter::errors << " X errors; the last " << XErrorCounter::lastError
                                         << " on request " << XErrorCounter::lastRequest;
}

/** Runs the message loop until the condition holds, for at most about five seconds. */
template <typename Condition> bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

/** Runs the message loop for a few short turns. */
inline void pumpMessages (int turns = 10)
{
    for (int i = 0; i < turns; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace sv::test
