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
layout(std140) uniform Joints {
    mat4 uJoints[64];
};
#endif
vec3 rotateByQuat(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
#ifdef SKINNED
    mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    vec3 world = (skin * vec4(aPosition, 1.0)).xyz;
#else
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
}
