#version 300 es
// Lit meshes: built-in and model meshes, instanced (one rotation, position, scale and colour per
// instance), or skinned by a palette of up to 64 joint matrices (world space) in a uniform block.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(location = 6) in vec4 iRotation;
layout(location = 7) in vec4 iPositionPattern;
layout(location = 8) in vec3 iScale;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uShadowNormalOffset;
#ifdef SKINNED
layout(std140) uniform Joints {
    mat4 uJoints[64];
};
#endif
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
out vec2 vUv;
out float vPattern;
vec3 rotateByQuat(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
#ifdef SKINNED
    mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    vec3 world = (skin * vec4(aPosition, 1.0)).xyz;
    vec3 n = normalize(mat3(skin) * aNormal);
#else
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
    vec3 n = normalize(rotateByQuat(iRotation, aNormal / iScale));
#endif
    vWorld = world;
    vNormal = n;
    vColor = iColor * aColor;
    vUv = aUv;
    vPattern = iPositionPattern.w;
    vShadow = uLightViewProj * vec4(world + n * uShadowNormalOffset, 1.0);
    gl_Position = uViewProj * vec4(world, 1.0);
}
