#ifndef PLAYSDKDOUBLE_H
#define PLAYSDKDOUBLE_H

// Test double of the playback component: it records every call with its
// arguments and answers with values that the test scripts.

#include "K5_PlaySDK.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace PlaySdkDouble {

// Forgets every call and scripted value; ports are handed out from 0 again.
void reset();

// Each call as "Name(arg, arg, ...)", e.g. "OpenFile(1, /tmp/a.k5)", "StopSound()".
std::vector<std::string> calls();
// The calls made since the last reset or clearCalls().
void clearCalls();
// Only the calls whose name is given, e.g. {"Fast", "Slow"}.
std::vector<std::string> callsNamed(const std::vector<std::string> &names);

// Result of an action (OpenFile, Play, Pause, ...); 1 unless scripted.
void setResult(const std::string &function, int32_t result);
// Length reported for a file opened on any port; defaultSeconds otherwise.
void setFileTime(const std::string &path, int32_t seconds);
void setDefaultFileTime(int32_t seconds);
void setPlayedTime(int32_t seconds);
void setOsdTime(int32_t secondsSince1970);
// Successive results of ConvertToJpgFileEx; 1 once they are used up.
void setConvertResults(std::deque<int32_t> results);
// Run inside ConvertToJpgFileEx, as if during the encoding.
void setWhileConverting(std::function<void()> action);
// Paths that ConvertToJpgFileEx was given, in order.
std::vector<std::string> convertedPaths();

// The callback installed on a port, or null.
K5_DisplayCallBack displayCallback(int32_t port);
// Calls the installed callback as the component would for a new picture,
// whose second value is `picture`.
void displayPicture(int32_t port, int32_t picture = 12);

} // namespace PlaySdkDouble

#endif
