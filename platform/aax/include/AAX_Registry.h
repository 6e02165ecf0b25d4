#pragma once

// The host side of registration: a collection that records everything the plug-in describes, in
// the order it was described, so a host (or a test) can list it and find the creation procedures.

#include "AAX_Collection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AAX_CRecordedPropertyMap : public AAX_IPropertyMap
{
public:
    AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;

    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;
};

class AAX_CRecordedEffectDescriptor : public AAX_IEffectDescriptor
{
public:
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(uint32_t category) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result SetProperties(AAX_IPropertyMap* properties) override;
    AAX_Result AddProcPtr(AAX_CCreateObjectProc proc, int32_t kind) override;

    // The creation procedure of that kind, or null.
    AAX_CCreateObjectProc FindProc(int32_t kind) const;

    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    const AAX_CRecordedPropertyMap* properties = nullptr; // the map given to SetProperties
    std::vector<std::pair<AAX_CCreateObjectProc, int32_t>> procs;
    bool failPropertyMaps = false; // NewPropertyMap gives null (for checking a plug-in's handling)

private:
    std::vector<std::unique_ptr<AAX_CRecordedPropertyMap>> m_maps;
};

class AAX_CRecordingCollection : public AAX_ICollection
{
public:
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    struct Effect
    {
        std::string id;
        const AAX_CRecordedEffectDescriptor* descriptor;
    };
    std::vector<Effect> effects;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

    // Settings for checking a plug-in's failure handling.
    bool failDescriptors = false;             // NewDescriptor gives null
    bool failPropertyMaps = false;            // the descriptors it gives have no property maps
    AAX_Result addEffectResult = AAX_SUCCESS; // what AddEffect answers (and when not 0, records nothing)

private:
    std::vector<std::unique_ptr<AAX_CRecordedEffectDescriptor>> m_descriptors;
};
