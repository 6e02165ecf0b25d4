#pragma once

// Stand-in for the SDK's effect-parameters base: the host-visible parameter store (IDs, names,
// normalised values) and the parameter chunk 'elck', through which the parameters persist with
// the host's project. Its layout is described in the repository's README.md, section "The SDK
// stand-in".

#include "AAX.h"
#include "AAX_IController.h"

#include <string>
#include <vector>

constexpr AAX_CTypeID AAX_CHUNK_ID_PARAMETERS = AAX_FourCC("elck");

class AAX_IEffectParameters : public IACFUnknown
{
public:
    virtual AAX_Result Initialize(IACFUnknown* iController) = 0;

    virtual AAX_Result GetNumberOfParameters(int32_t* oNumParameters) const = 0;
    virtual AAX_Result GetParameterID(int32_t index, AAX_CString* oID) const = 0;
    virtual AAX_Result GetParameterName(const char* id, AAX_CString* oName) const = 0;
    virtual AAX_Result GetParameterNormalizedValue(const char* id, double* oValue) const = 0;
    virtual AAX_Result SetParameterNormalizedValue(const char* id, double value) = 0;
    virtual AAX_Result GetParameterValueString(const char* id, double normalised,
                                               AAX_CString* oText) const = 0;
    virtual AAX_Result GetParameterNormalizedValueFromString(const char* id, const AAX_CString& text,
                                                             double* oValue) const = 0;

    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* oSize) const = 0;
    // chunk must hold at least GetChunkSize bytes.
    virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
};

class AAX_CEffectParameters : public AAX_IEffectParameters
{
public:
    // Bytes of one parameter's entry in the 'elck' chunk: a 32-byte NUL-padded ID and a float.
    static constexpr int32_t kChunkIDBytes = 32;
    static constexpr int32_t kChunkEntryBytes = kChunkIDBytes + 4;
    static constexpr int32_t kChunkVersion = 1;

    AAX_CEffectParameters() = default;

    // Takes the controller from the host's context, then runs EffectInit.
    AAX_Result Initialize(IACFUnknown* iController) override;

    AAX_Result GetNumberOfParameters(int32_t* oNumParameters) const override;
    AAX_Result GetParameterID(int32_t index, AAX_CString* oID) const override;
    AAX_Result GetParameterName(const char* id, AAX_CString* oName) const override;
    AAX_Result GetParameterNormalizedValue(const char* id, double* oValue) const override;
    // The host's change: UpdateParameterNormalizedValue decides what is stored. Unknown IDs give
    // AAX_ERROR_NULL_OBJECT.
    AAX_Result SetParameterNormalizedValue(const char* id, double value) override;
    AAX_Result GetParameterValueString(const char* id, double normalised, AAX_CString* oText) const override;
    AAX_Result GetParameterNormalizedValueFromString(const char* id, const AAX_CString& text,
                                                     double* oValue) const override;

    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* oSize) const override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;

protected:
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
    // Called for every host change; the default stores the value clamped to 0..1 and ignores a
    // value that is not finite.
    virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value);

    AAX_Result AddParameter(const std::string& id, const std::string& name, double defaultNormalised);
    // Stores a value without calling UpdateParameterNormalizedValue (the plug-in's own changes).
    AAX_Result StoreNormalizedValue(const char* id, double value);
    AAX_IController* Controller() const { return m_pController; }

private:
    struct Parameter
    {
        std::string id;
        std::string name;
        double value;
    };
    const Parameter* Find(const char* id) const;
    Parameter* Find(const char* id);
    AAX_Result SetParameterChunk(const AAX_SPlugInChunk& chunk);

    std::vector<Parameter> m_parameters;
    AAX_IController* m_pController = nullptr;
};
