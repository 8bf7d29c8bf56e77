// Console text. Until the console's text ring exists, output goes to stdout.
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

int con_developer_placeholder = 0;

static void Con_VPrint(const char* fmt, va_list ap)
{
    char text[4096];
    vsnprintf(text, sizeof text, fmt, ap);
    fputs(text, stdout);
}

void Con_Message(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Con_VPrint(fmt, ap);
    va_end(ap);
}

void Con_DevMessage(const char* fmt, ...)
{
    if (!con_developer_placeholder)
        return;
    va_list ap;
    va_start(ap, fmt);
    Con_VPrint(fmt, ap);
    va_end(ap);
}

void Con_MessageNoRedraw(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Con_VPrint(fmt, ap);
    va_end(ap);
}
