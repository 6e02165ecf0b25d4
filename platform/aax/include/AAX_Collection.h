#pragma once

// Stand-in for the SDK's description interfaces: the collection the plug-in fills with its
// effects, the effect descriptor and its property map, and the entry that runs the plug-in's
// description function.

#include "AAX.h"

// The kinds of creation procedure an effect descriptor takes.
enum AAX_EProcPtrID : int32_t
{
    AAX_ProcPtrID_Create_EffectParameters = 0,
    AAX_ProcPtrID_Create_EffectGUI = 1,
    AAX_ProcPtrID_Create_HostProcessor = 3
};

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;
};

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    // The descriptor owns the map it gives; null when none can be made.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result SetProperties(AAX_IPropertyMap* properties) = 0;
    virtual AAX_Result AddProcPtr(AAX_CCreateObjectProc proc, int32_t kind) = 0;
};

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;
    // The collection owns the descriptors it gives; null when none can be made.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

typedef AAX_Result (*AAX_DescribeEffectsProc)(AAX_ICollection* collection);

// The registration entry: runs the plug-in's description function and passes its result on; an
// exception that reaches the entry becomes AAX_RESULT_UNHANDLED_EXCEPTION.
AAX_Result AAX_RegisterPlugIn(AAX_DescribeEffectsProc describe, AAX_ICollection* collection);
