/* The OPC client library of the conveyor lines: eleven entry points with C linkage, exported by their
 * plain names. Handles are positive, -1 is a failure; statuses are 0 for success, -1 for a failure. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum WtValueKind { WT_EMPTY = 0, WT_INTEGER = 1, WT_REAL = 2, WT_TEXT = 3 };

/* A tag value crossing the library boundary. */
typedef struct WtValue {
    int32_t kind; /* WtValueKind */
    int64_t integer;
    double real;
    char text[256]; /* UTF-8, NUL-terminated; longer texts are cut */
} WtValue;

typedef int32_t (*ConnectOPC_t)(const char* machine, const char* server, int32_t buffering);
typedef int32_t (*AddOPCGroup_t)(int32_t connection, const char* group, int32_t* updateRate, float* deadBand);
typedef int32_t (*NumberOfOPCItems_t)(int32_t connection);
typedef int32_t (*GetOPCItemName_t)(int32_t connection, int32_t index, char* name, int32_t size);
typedef int32_t (*AddOPCItem_t)(int32_t connection, int32_t group, const char* item);
typedef int32_t (*ReadOPCItem_t)(
    int32_t connection, int32_t group, int32_t item, WtValue* value, int64_t* fileTime, int32_t* quality);
typedef int32_t (*ConvertFileTimeToVBDate_t)(const int64_t* fileTime, double* date);
typedef int32_t (*WriteOPCItem_t)(
    int32_t connection, int32_t group, int32_t item, const WtValue* value, int32_t reserved);
typedef int32_t (*RemoveOPCItem_t)(int32_t connection, int32_t group, int32_t item);
typedef int32_t (*RemoveOPCGroup_t)(int32_t connection, int32_t group);
typedef void (*DisconnectOPC_t)(int32_t connection);

#define WT_EXPORT __attribute__((visibility("default")))

/* server: "opc.tcp://host:port" or "host:port"; machine is not used (the server name carries the host). */
WT_EXPORT int32_t ConnectOPC(const char* machine, const char* server, int32_t buffering);
WT_EXPORT int32_t AddOPCGroup(int32_t connection, const char* group, int32_t* updateRate, float* deadBand);
/* The server's variables (at most 100), listed when first asked. */
WT_EXPORT int32_t NumberOfOPCItems(int32_t connection);
WT_EXPORT int32_t GetOPCItemName(int32_t connection, int32_t index, char* name, int32_t size);
/* item: a node id, "ns=1;s=Tag[0]". Fails when the node cannot be read. */
WT_EXPORT int32_t AddOPCItem(int32_t connection, int32_t group, const char* item);
/* quality: 192 good, 64 uncertain, 0 bad. */
WT_EXPORT int32_t ReadOPCItem(
    int32_t connection, int32_t group, int32_t item, WtValue* value, int64_t* fileTime, int32_t* quality);
WT_EXPORT int32_t ConvertFileTimeToVBDate(const int64_t* fileTime, double* date);
/* The value is converted to the tag's own type ("1" to an Int32 tag is 1). */
WT_EXPORT int32_t WriteOPCItem(
    int32_t connection, int32_t group, int32_t item, const WtValue* value, int32_t reserved);
WT_EXPORT int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item);
WT_EXPORT int32_t RemoveOPCGroup(int32_t connection, int32_t group);
WT_EXPORT void DisconnectOPC(int32_t connection);

#ifdef __cplusplus
}
#endif
