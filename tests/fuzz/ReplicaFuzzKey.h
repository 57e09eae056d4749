// The key of the keyed seed replicas of the replica fuzz target.
#pragma once

inline constexpr char kFuzzReplicaKey[] = "fuzz key";
