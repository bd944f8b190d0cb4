#pragma once

// An output state without data; it offers nothing but its constructor.
class OBSOutputState
{
public:
    OBSOutputState() = default;
};
