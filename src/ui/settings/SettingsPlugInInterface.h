/* The C interface between the scan-settings window and the shared objects it loads into the
 * process: an extension application's setting plug-in (the library of its "Bundle", entry
 * named by its "BundleSetting") and the Quick Menu settings plug-in. Dictionaries cross as
 * XML property-list text (UTF-8, NUL-terminated). Plug-ins report the end of their windows
 * by posting notifications through the host; docs/settings-plugins.md tells the whole
 * contract. Every call is made on the manager's main thread. */
#ifndef QV_SETTINGS_PLUGIN_INTERFACE_H
#define QV_SETTINGS_PLUGIN_INTERFACE_H

#ifdef __cplusplus
extern "C" {
#endif

/* What the manager offers a plug-in. postNotification may be called from any thread while
 * the plug-in is loaded; userInfoXml may be NULL. */
typedef struct QVPlugInHost {
    void* context;
    void (*postNotification)(void* context, const char* name, const char* userInfoXml);
} QVPlugInHost;

/* A setting plug-in's open window: close ends and frees it (the context is not used after). */
typedef struct QVPlugInWindow {
    void* context;
    void (*close)(void* context);
} QVPlugInWindow;

/* The entry of a setting plug-in: opens its window, stores it in *window and answers 0;
 * anything else means it did not open. */
typedef int (*QVExtAppSettingEntry)(QVPlugInWindow** window, const QVPlugInHost* host);

/* The Quick Menu settings plug-in exports these names. */
#define QV_SMARTQM_CREATE "QVForSmartQMCreate"
#define QV_SMARTQM_DESTROY "QVForSmartQMDestroy"
#define QV_SMARTQM_RUN_APP_LIST "runAppListWndForManager"
#define QV_SMARTQM_RUN_CUST_SETTING "runCustSettingWndForManager"
#define QV_SMARTQM_IS_CHILD_OPEN "isChildWndOpen"
#define QV_SMARTQM_SET_CHILD_FRONT "setChildWndFront"

typedef void* (*QVForSmartQMCreateFn)(const QVPlugInHost* host);
typedef void (*QVForSmartQMDestroyFn)(void* instance);
/* 0 when the window opened. */
typedef int (*QVForSmartQMRunFn)(void* instance, const char* argumentsXml);
typedef int (*QVForSmartQMIsChildOpenFn)(void* instance);
typedef void (*QVForSmartQMSetChildFrontFn)(void* instance);

#ifdef __cplusplus
}
#endif

#endif
