/*
 * qzsett: settings client of an application-publishing server farm.
 *
 * Conventions shared by every function below:
 *  - Results are 1 for success and 0 for failure unless a function says otherwise.
 *  - Input strings are NUL-terminated UTF-8 unless a function says otherwise.
 *  - Output strings are heap buffers of NUL-terminated UTF-8 owned by the caller,
 *    who releases each one with Sett_FreeMem. Where a length pointer sits beside a
 *    buffer it receives the byte count without the terminating NUL.
 *  - Error state: a session keeps an error code and an error record, read with
 *    Sett_GetErrorCode and Sett_GetErrorInfo. Each answer of the service sets
 *    the code to the status it carries and replaces the record only when the
 *    answer holds one, so a success without a record leaves an earlier
 *    failure's record in place. A call answered inside the library leaves the
 *    state as it was unless it fails; a committed empty batch clears it. A
 *    failure always leaves a non-zero code and a record naming a cause. The
 *    C++ interface starts every call from no error state: each Status
 *    describes its own call.
 *  - Objects, lists and error records are XML with the root element "RootXML".
 *  - A session handle is used by one thread at a time; different sessions may be
 *    used from different threads at once.
 *
 * Null pointers:
 *  - A NULL session handle makes a call return 0 (or do nothing) and records
 *    nothing, since there is no session to record in. Sett_GetErrorCode and
 *    Sett_GetErrorInfo with a NULL session report the calling thread's last
 *    failed Sett_Connect instead (see there).
 *  - An input string may be NULL and then reads as the empty text, unless the
 *    function says "required".
 *  - An output pointer may be NULL, and that output is then not written, unless
 *    the function says "required". A length pointer is never required.
 *  - A required pointer that is NULL fails the call before anything is sent: it
 *    returns 0, writes no output, and the session's error code becomes 87
 *    (ERROR_INVALID_PARAMETER) with an error record whose "Msg" names the
 *    argument, e.g. "Invalid argument: xml is NULL.". Sett_GetErrorCode and
 *    Sett_GetErrorInfo never change the error they report: a NULL code or xml
 *    there returns 0 and records nothing.
 */
#ifndef QZSETT_H
#define QZSETT_H

#include <stdint.h>

/* The library's own build defines QZSETT_BUILDING_LIBRARY and exports these
 * names; a program that uses it sees plain declarations (dllimport on Windows). */
#if defined(_WIN32) && defined(QZSETT_BUILDING_LIBRARY)
#define QZSETT_API __declspec(dllexport)
#elif defined(_WIN32)
#define QZSETT_API __declspec(dllimport)
#elif defined(__GNUC__) && defined(QZSETT_BUILDING_LIBRARY)
#define QZSETT_API __attribute__((visibility("default")))
#else
#define QZSETT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Error codes, as Sett_GetErrorCode gives them; Sett_GetErrorInfo gives the
 * error record, whose "Msg" names the cause in words.
 *   0             no error
 *   1             the session is not logged on (or is disconnected)
 *   6             the object is locked by another session
 *   71            connecting failed for a reason not listed below
 *   87            a required argument is NULL (see Null pointers)
 *   other < 1000  the service's own code; the record is what it sent
 *   1001 - 1099   the library's own causes, below. None of them is sent by a
 *                 service; the records of the two size limits also hold
 *                 "Limit", the limit in bytes.
 */
#define QZSETT_ERR_NOT_LOGGED_ON 1
#define QZSETT_ERR_LOCKED 6
#define QZSETT_ERR_CONNECTING 71
#define QZSETT_ERR_INVALID_ARGUMENT 87
#define QZSETT_ERR_BAD_ADDRESS 1001       /* server is not "host" or "host:port" */
#define QZSETT_ERR_NAME_NOT_RESOLVED 1002 /* no address for the host name */
#define QZSETT_ERR_CONNECT_REFUSED 1003   /* nothing listens on the port */
#define QZSETT_ERR_CONNECT_TIMEOUT 1004   /* no connection or no TLS handshake within 20 s */
#define QZSETT_ERR_CONNECT_FAILED 1005    /* another system error while connecting */
#define QZSETT_ERR_TLS_TRUST_FILE 1010    /* "TlsCAFile" cannot be read */
/* no "TlsPinSHA256" or "TlsCAFile", and the system store does not trust the service */
#define QZSETT_ERR_TLS_NO_TRUST 1011
#define QZSETT_ERR_TLS_NOT_TRUSTED 1012   /* the certificate is not trusted by "TlsCAFile" */
#define QZSETT_ERR_TLS_PIN_MISMATCH 1013  /* the certificate is not the one "TlsPinSHA256" names */
#define QZSETT_ERR_TLS_NAME_MISMATCH 1014 /* trusted, but made out for another name */
#define QZSETT_ERR_TLS_HANDSHAKE 1015     /* another TLS failure (protocol, peer closed) */
/* the session cannot be used any more: every later call says so */
#define QZSETT_ERR_CONNECTION_LOST 1020
#define QZSETT_ERR_REPLY_TIMEOUT 1021   /* no reply in time; the session stays usable */
#define QZSETT_ERR_REPLY_TOO_LARGE 1022 /* the reply is over a size limit ("Limit") */
/* the request is over a size limit ("Limit"); nothing was sent */
#define QZSETT_ERR_REQUEST_TOO_LARGE 1023
#define QZSETT_ERR_BAD_REPLY 1024     /* a reply that is corrupt, not XML, or without status */
#define QZSETT_ERR_LOGON_CUT_OFF 1025 /* the connection was lost during the logon */
/* called where it cannot work: on the session's own reading thread */
#define QZSETT_ERR_READING_THREAD 1026
#define QZSETT_ERR_BAD_REQUEST 1027 /* the request cannot be built */
/* a reply with a good status lacks the value the result depends on (C++ interface) */
#define QZSETT_ERR_INCOMPLETE_REPLY 1028
/* a reply with a good status whose "Ret" says the request was not done (C++ interface) */
#define QZSETT_ERR_DECLINED 1029
/* the library failed inside (out of memory, ...) */
#define QZSETT_ERR_INTERNAL 1030
/* Sett_GetIcon with convert: the icon's bytes are no image the library can convert */
#define QZSETT_ERR_NO_IMAGE 1031

/* A logged-on connection; made by Sett_Connect, ended by Sett_Disconnect. */
typedef struct ApiSession ApiSession;

/*
 * Called for every object-change notification of the session, on the session's
 * reading thread, one message at a time. The handler must return without
 * waiting for a reply on its own session (that reply would be read by the very
 * thread it blocks); hand the event to another thread instead.
 */
typedef void (*SettNotifyHandler)(void *userData, uint32_t action, uint32_t siteId, uint32_t table,
                                  uint32_t id);

/* Library frame */
QZSETT_API int Sett_Init(void);
QZSETT_API int Sett_Shutdown(void);
QZSETT_API void Sett_FreeMem(const void *buffer);
/* code: required; receives the error code of the session's last failure (0
 * none). With a NULL session: the code of the calling thread's last failed
 * Sett_Connect (returns 0 when this thread has none). */
QZSETT_API int Sett_GetErrorCode(ApiSession *session, int *code);

/* Sessions. server is "host" or "host:port" (default port 20001). On failure
 * returns NULL and sets *error (when error is not NULL): -1 the strings cannot
 * be converted, 1 connect failure, 2 logon failure. A NULL user, password or
 * server reads as the empty text and so fails to connect or log on. The cause
 * stays with the calling thread until its next Sett_Connect:
 * Sett_GetErrorCode and Sett_GetErrorInfo with a NULL session give it (for
 * example QZSETT_ERR_CONNECT_REFUSED, the service's code for a refused
 * password, or QZSETT_ERR_LOGON_CUT_OFF when the logon got no reply). */
QZSETT_API ApiSession *Sett_Connect(const char *user, const char *password, const char *server,
                                    int *error);
/* Not from inside the session's own notification handler: there it returns 0
 * with QZSETT_ERR_READING_THREAD and the session stays open; disconnect from
 * another thread once the handler has returned. */
QZSETT_API int Sett_Disconnect(ApiSession *session);
/* handler may be NULL: messages are then read and dropped. userData is passed
 * back to the handler unchanged. */
QZSETT_API int Sett_SetNotifyHandler(ApiSession *session, SettNotifyHandler handler,
                                     void *userData);

/* Objects. The reads: name, sid and data are required; every other output may
 * be NULL. The creates: id is required (in: 0xFFFFFFFF lets the service choose,
 * out: the new id). */
QZSETT_API int Sett_GetObj(ApiSession *session, uint32_t table, uint32_t id, int lock,
                           uint32_t reserved, char **name, uint32_t *nameLength, char **data,
                           uint32_t *dataLength);
QZSETT_API int Sett_GetPubObj(ApiSession *session, uint32_t id, uint32_t reserved,
                              uint32_t *parentId, uint32_t *previousId, char **name,
                              uint32_t *nameLength, char **data, uint32_t *dataLength,
                              uint32_t *iconId);
QZSETT_API int Sett_GetAdminObj(ApiSession *session, uint32_t id, int lock, char **name,
                                uint32_t *nameLength, char **sid, uint32_t *sidLength, char **data,
                                uint32_t *dataLength);
QZSETT_API int Sett_CreateObj(ApiSession *session, uint32_t table, uint32_t reserved,
                              const char *name, const char *data, uint32_t *id);
QZSETT_API int Sett_UpdateObj(ApiSession *session, uint32_t table, uint32_t id, uint32_t reserved,
                              const char *name, const char *data);
QZSETT_API int Sett_DeleteObj(ApiSession *session, uint32_t table, uint32_t id, uint32_t reserved,
                              const char *name);
QZSETT_API int Sett_CreatePubObj(ApiSession *session, uint32_t parentId, uint32_t publishType,
                                 uint32_t previousId, const char *name, const char *data,
                                 uint32_t iconId, uint32_t *id);
QZSETT_API int Sett_CreateAdminObj(ApiSession *session, const char *user, const char *sid,
                                   const char *data, uint32_t *id);
QZSETT_API int Sett_UpdateAdminObj(ApiSession *session, uint32_t id, const char *user,
                                   const char *sid, const char *data);

/* Locks */
QZSETT_API int Sett_LockObj(ApiSession *session, uint32_t table, uint32_t id);
QZSETT_API int Sett_UnlockObj(ApiSession *session, uint32_t table, uint32_t id);
/* locked may be NULL; owner is required. A lock held by another session is an
 * answer, not a failure: 1, with *locked 1 and the service's code 6 kept as
 * the error code. */
QZSETT_API int Sett_IsObjLocked(ApiSession *session, uint32_t table, uint32_t id, int *locked);
QZSETT_API int Sett_GetLockOwner(ApiSession *session, uint32_t table, uint32_t id, char **owner);

/* Enumerations: XML whose root holds ID_0, ID_1, ...; xml is required. A failed
 * enumeration returns 0 (no list) with its error code, never an empty list. */
QZSETT_API int Sett_EnumObjs(ApiSession *session, uint32_t table, char **xml);
QZSETT_API int Sett_EnumPubObjs(ApiSession *session, uint32_t parentId, char **xml);
QZSETT_API int Sett_EnumAdminObjs(ApiSession *session, char **xml);
QZSETT_API int Sett_EnumIcons(ApiSession *session, char **xml);

/* Icons. Sett_GetIcon with convert != 0 returns the PNG of the icon's largest
 * image; md5 is required, bytes may be NULL (the bytes are then dropped).
 * Sett_CreateIcon with bytes NULL sends nothing and returns 1; a negative length
 * fails like a required NULL (87). The id outputs may be NULL. */
QZSETT_API int Sett_GetIcon(ApiSession *session, uint32_t id, int convert, char **bytes,
                            uint32_t *length, char **md5, uint32_t *md5Length);
QZSETT_API int Sett_CreateIcon(ApiSession *session, const void *bytes, int length, uint32_t *id);
QZSETT_API int Sett_DeleteIcon(ApiSession *session, uint32_t id);
QZSETT_API int Sett_IsIconAlreadyThere(ApiSession *session, const char *md5, uint32_t *id);

/* Table data, single values, service address. key is 8-bit text sent unchanged.
 * xml and address are required; value may be NULL. */
QZSETT_API int Sett_GetTableData(ApiSession *session, uint32_t table, uint32_t site, char **xml,
                                 uint32_t *xmlLength);
QZSETT_API int Sett_GetGenValue(ApiSession *session, uint32_t table, const char *key,
                                uint32_t *value);
QZSETT_API int Sett_GetDBServer(ApiSession *session, char **address);

/* Update batches: a batch handle is a non-zero 32-bit value (returned in a
 * pointer-sized result), valid until Sett_CommitUpdate or Sett_DisposeUpdate,
 * both of which reset *handle to 0. The add calls do nothing for a handle that
 * designates no open batch. Sett_CommitUpdate: handle is required, and a
 * *handle that designates no open batch fails like a required NULL (87).
 * Sett_DisposeUpdate accepts NULL and 0. */
QZSETT_API uintptr_t Sett_StartUpdate(void);
QZSETT_API void Sett_AddToUpdateInt(uint32_t handle, uint32_t table, const char *key,
                                    uint32_t defaultValue, uint32_t value, uint32_t site);
QZSETT_API void Sett_AddToUpdateStr(uint32_t handle, uint32_t table, const char *key,
                                    const char *defaultValue, const char *value, uint32_t site);
QZSETT_API int Sett_CommitUpdate(ApiSession *session, uint32_t *handle);
QZSETT_API void Sett_DisposeUpdate(uint32_t *handle);

/* Export and import of the whole configuration by the service; path (required)
 * is a file path on the service's machine. Sett_GetErrorInfo: xml is required;
 * a NULL xml returns 0 and leaves the record in place. */
QZSETT_API int Sett_Export(ApiSession *session, const char *path);
QZSETT_API int Sett_Import(ApiSession *session, const char *path);
/* With a NULL session: the record of the calling thread's last failed
 * Sett_Connect (returns 0 when this thread has none). */
QZSETT_API int Sett_GetErrorInfo(ApiSession *session, char **xml);

/* Defaults, built locally without a session. xml is required (NULL returns 0;
 * there is no session to record in). name is used by the generic value types
 * 0xFF000001 to 0xFF000003 only and may be NULL. */
QZSETT_API int Sett_GetDefault(int type, char **xml, const char *name);
QZSETT_API int Sett_GetPubDefault(int kind, char **xml);
QZSETT_API int Sett_GetAdminDefault(char **xml);

#ifdef __cplusplus
}
#endif

#endif /* QZSETT_H */
