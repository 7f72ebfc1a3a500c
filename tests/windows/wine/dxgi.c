/* A stand-in dxgi.dll for the Wine test prefix, loaded with dxgi=n for the end-to-end run.

   JUCE hands a window's queued repaints to Windows once per vertical blank, which it waits for
   with IDXGIOutput::WaitForVBlank; Wine 8's is a stub that fails, so a window paints once and
   never again. This serves the little JUCE asks of DXGI: a factory with one adapter, one
   output per monitor with its description, and a vertical blank every 1/60 s of the
   performance counter. Everything else is not implemented. */

#define COBJMACROS
#include <dxgi.h>
#include <windows.h>

typedef struct
{
    const void* vtbl; /* the interface: a pointer to this object is a pointer to it */
    LONG refs;
    HMONITOR monitor; /* outputs only */
} Object;

static HRESULT STDMETHODCALLTYPE notImplemented (void)
{
    /* Called in place of any method with any arguments: on x64 the caller cleans up. */
    return E_NOTIMPL;
}

#define NOT_IMPLEMENTED ((void*) notImplemented)

static Object* newObject (const void* vtbl, HMONITOR monitor)
{
    Object* object = HeapAlloc (GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof (Object));

    if (object != NULL)
    {
        object->vtbl = vtbl;
        object->refs = 1;
        object->monitor = monitor;
    }

    return object;
}

static ULONG STDMETHODCALLTYPE addRef (IUnknown* self)
{
    return (ULONG) InterlockedIncrement (&((Object*) self)->refs);
}

static ULONG STDMETHODCALLTYPE release (IUnknown* self)
{
    const LONG refs = InterlockedDecrement (&((Object*) self)->refs);

    if (refs == 0)
        HeapFree (GetProcessHeap(), 0, self);

    return (ULONG) refs;
}

static HRESULT STDMETHODCALLTYPE queryInterface (IUnknown* self, REFIID iid, void** out)
{
    /* JUCE uses each object only as what it was handed out as. */
    (void) self;
    (void) iid;
    *out = NULL;
    return E_NOINTERFACE;
}

/* Outputs: one per monitor. */
static HRESULT STDMETHODCALLTYPE outputGetDesc (IDXGIOutput* self, DXGI_OUTPUT_DESC* desc)
{
    MONITORINFOEXW info;
    info.cbSize = sizeof info;

    if (desc == NULL || ! GetMonitorInfoW (((Object*) self)->monitor, (MONITORINFO*) &info))
        return E_INVALIDARG;

    ZeroMemory (desc, sizeof *desc);
    lstrcpynW (desc->DeviceName, info.szDevice, 32);
    desc->DesktopCoordinates = info.rcMonitor;
    desc->AttachedToDesktop = TRUE;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->Monitor = ((Object*) self)->monitor;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE outputWaitForVBlank (IDXGIOutput* self)
{
    LARGE_INTEGER frequency, now;
    (void) self;

    if (! QueryPerformanceFrequency (&frequency) || ! QueryPerformanceCounter (&now) || frequency.QuadPart < 60)
    {
        Sleep (16);
        return S_OK;
    }

    const LONGLONG tick = frequency.QuadPart / 60;
    const LONGLONG next = (now.QuadPart / tick + 1) * tick;
    const DWORD ms = (DWORD) ((next - now.QuadPart) * 1000 / frequency.QuadPart);
    Sleep (ms > 0 ? ms : 1);
    return S_OK;
}

static const IDXGIOutputVtbl outputVtbl = {
    .QueryInterface = (void*) queryInterface,
    .AddRef = (void*) addRef,
    .Release = (void*) release,
    .SetPrivateData = NOT_IMPLEMENTED,
    .SetPrivateDataInterface = NOT_IMPLEMENTED,
    .GetPrivateData = NOT_IMPLEMENTED,
    .GetParent = NOT_IMPLEMENTED,
    .GetDesc = outputGetDesc,
    .GetDisplayModeList = NOT_IMPLEMENTED,
    .FindClosestMatchingMode = NOT_IMPLEMENTED,
    .WaitForVBlank = outputWaitForVBlank,
    .TakeOwnership = NOT_IMPLEMENTED,
    .ReleaseOwnership = NOT_IMPLEMENTED,
    .GetGammaControlCapabilities = NOT_IMPLEMENTED,
    .SetGammaControl = NOT_IMPLEMENTED,
    .GetGammaControl = NOT_IMPLEMENTED,
    .SetDisplaySurface = NOT_IMPLEMENTED,
    .GetDisplaySurfaceData = NOT_IMPLEMENTED,
    .GetFrameStatistics = NOT_IMPLEMENTED,
};

/* The adapter: its outputs in the order Windows lists the monitors. */
typedef struct
{
    UINT wanted, seen;
    HMONITOR found;
} MonitorSearch;

static BOOL CALLBACK nextMonitor (HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data)
{
    MonitorSearch* search = (MonitorSearch*) data;
    (void) dc;
    (void) rect;

    if (search->seen++ != search->wanted)
        return TRUE;

    search->found = monitor;
    return FALSE;
}

static HRESULT STDMETHODCALLTYPE adapterEnumOutputs (IDXGIAdapter* self, UINT index, IDXGIOutput** out)
{
    MonitorSearch search = { index, 0, NULL };
    (void) self;

    if (out == NULL)
        return E_INVALIDARG;

    *out = NULL;
    EnumDisplayMonitors (NULL, NULL, nextMonitor, (LPARAM) &search);

    if (search.found == NULL)
        return DXGI_ERROR_NOT_FOUND;

    *out = (IDXGIOutput*) newObject (&outputVtbl, search.found);
    return *out != NULL ? S_OK : E_OUTOFMEMORY;
}

static const IDXGIAdapterVtbl adapterVtbl = {
    .QueryInterface = (void*) queryInterface,
    .AddRef = (void*) addRef,
    .Release = (void*) release,
    .SetPrivateData = NOT_IMPLEMENTED,
    .SetPrivateDataInterface = NOT_IMPLEMENTED,
    .GetPrivateData = NOT_IMPLEMENTED,
    .GetParent = NOT_IMPLEMENTED,
    .EnumOutputs = adapterEnumOutputs,
    .GetDesc = NOT_IMPLEMENTED,
    .CheckInterfaceSupport = NOT_IMPLEMENTED,
};

/* The factory: one adapter. */
static HRESULT STDMETHODCALLTYPE factoryEnumAdapters (IDXGIFactory* self, UINT index, IDXGIAdapter** out)
{
    (void) self;

    if (out == NULL)
        return E_INVALIDARG;

    *out = NULL;

    if (index > 0)
        return DXGI_ERROR_NOT_FOUND;

    *out = (IDXGIAdapter*) newObject (&adapterVtbl, NULL);
    return *out != NULL ? S_OK : E_OUTOFMEMORY;
}

static const IDXGIFactoryVtbl factoryVtbl = {
    .QueryInterface = (void*) queryInterface,
    .AddRef = (void*) addRef,
    .Release = (void*) release,
    .SetPrivateData = NOT_IMPLEMENTED,
    .SetPrivateDataInterface = NOT_IMPLEMENTED,
    .GetPrivateData = NOT_IMPLEMENTED,
    .GetParent = NOT_IMPLEMENTED,
    .EnumAdapters = factoryEnumAdapters,
    .MakeWindowAssociation = NOT_IMPLEMENTED,
    .GetWindowAssociation = NOT_IMPLEMENTED,
    .CreateSwapChain = NOT_IMPLEMENTED,
    .CreateSoftwareAdapter = NOT_IMPLEMENTED,
};

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory (REFIID iid, void** out)
{
    if (out == NULL)
        return E_INVALIDARG;

    *out = NULL;

    if (! IsEqualIID (iid, &IID_IDXGIFactory) && ! IsEqualIID (iid, &IID_IUnknown))
        return E_NOINTERFACE;

    *out = newObject (&factoryVtbl, NULL);
    return *out != NULL ? S_OK : E_OUTOFMEMORY;
}
