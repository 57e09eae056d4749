// One environment variable set for the scope of the object, then restored.
#pragma once

#include <cstdlib>
#include <string>

namespace TestSupport
{
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        const char* previous = std::getenv(name);
        m_had = previous != nullptr;
        m_previous = previous ? previous : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // m_had tells a variable that was set but empty from one that was not set.
        if (m_had)
            setenv(m_name.c_str(), m_previous.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_previous;
};
} // namespace TestSupport
