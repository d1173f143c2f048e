#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace wttest {

// Sets TZ for the life of the object, so a test can pin the zone the C library converts with.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

    // Seconds since 1970 of a UTC calendar time.
    static time_t Utc(int year, int month, int day, int hour, int minute, int second)
    {
        tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return timegm(&t);
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace wttest
