// "Enter Function" and "Exit Function" text lines around an operation, written when the
// trace mask selects text lines. Any thread; one object per call.
#pragma once

namespace qv {

class TraceScope {
public:
    // function: the operation's name as the lines give it ("QVDevCtl::CreateDevice").
    explicit TraceScope(const char* function);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
    // Leaves without the exit line.
    void Cancel() { m_function = nullptr; }

private:
    const char* m_function;
};

} // namespace qv
