#version 300 es
// Shadow casters into the sun's depth map: the same placement as lit.vert, nothing else.
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(location = 6) in vec4 iRotation;
layout(location = 7) in vec4 iPositionPattern;
layout(location = 8) in vec3 iScale;
uniform mat4 uViewProj;
#ifdef SKINNED
// The window of joint matrices this draw binds; each instance's palette starts at
// iPositionPattern.w in it (a skinned instance has no placement of its own).
layout(std140) uniform Joints {
    mat4 uJoints[JOINT_WINDOW];
};
#endif
vec3 rotateByQuat(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
#ifdef SKINNED
    int base = int(iPositionPattern.w + 0.5);
#ifdef RIGID_SKIN
    // Every vertex follows one joint: a quarter of the matrices to fetch.
    mat4 skin = uJoints[base + int(aJoints.x)];
#else
    mat4 skin = aWeights.x * uJoints[base + int(aJoints.x)] + aWeights.y * uJoints[base + int(aJoints.y)] +
                aWeights.z * uJoints[base + int(aJoints.z)] + aWeights.w * uJoints[base + int(aJoints.w)];
#endif
    vec3 world = (skin * vec4(aPosition, 1.0)).xyz;
#else
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
}
