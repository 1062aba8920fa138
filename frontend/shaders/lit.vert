#version 300 es
// Lit meshes: built-in and model meshes, instanced (one rotation, position, scale and colour per
// instance), or skinned by a palette of up to 64 joint matrices (world space) in a uniform block.
// The game's models are low-poly and flat-shaded, so the light is worked out here, per vertex
// (the sun, hemispheric ambient, the point lights and a highlight), and the fragment shader does
// as little as it can: a software GL spends most of a frame there.
//   plain:    the colour is known here, so two colours go on: what no shadow takes away, and
//             what the sun adds where it is not shadowed;
//   TEXTURED: the material's picture multiplies the colour, so the light goes on apart from it;
//   SHADOWS:  where the fragment falls in the sun's shadow map;
//   PATTERN:  the ground's grid (the fragment shader draws it from the world position).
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
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uPointCount;
uniform vec4 uPointPosRange[4];
uniform vec3 uPointColor[4];
uniform vec2 uTextureOffset;   // the material's, moved by the game (scrolling water)
#ifdef SKINNED
// The window of joint matrices this draw binds; each instance's palette starts at
// iPositionPattern.w in it (a skinned instance has no placement of its own).
layout(std140) uniform Joints {
    mat4 uJoints[JOINT_WINDOW];
};
#endif
out vec3 vWorld;
#ifdef TEXTURED
out vec2 vUv;
out vec4 vAmbient;   // the colour times the light no shadow takes away; alpha
out vec3 vSun;       // the colour times the sun's light where it is not shadowed
out vec3 vHighlight;
#else
out vec4 vLit;       // the colour under the light no shadow takes away; alpha
out vec3 vSunLit;    // what the sun adds (with its highlight) where it is not shadowed
#endif
#ifdef SHADOWS
out vec3 vShadow;    // the shadow map's coordinates and depth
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
    vec3 n = normalize(mat3(skin) * aNormal);
#else
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
    vec3 n = normalize(rotateByQuat(iRotation, aNormal / iScale));
#endif
    vWorld = world;
    vec4 color = iColor * aColor;

    // Faces are lit from whichever side the camera sees (thin and double-sided parts).
    vec3 v = normalize(uCameraPos - world);
    if (dot(n, v) < 0.0) n = -n;
    vec3 toLight = -uSunDir;
    float ndl = max(dot(n, toLight), 0.0);
    vec3 ambient = uAmbient * mix(0.65, 1.15, n.y * 0.5 + 0.5);
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPosRange[i].xyz - world;
        float dist = length(d);
        float att = clamp(1.0 - dist / uPointPosRange[i].w, 0.0, 1.0);
        ambient += uPointColor[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
    }
    vec3 sun = uSunColor * ndl;
    vec3 h = normalize(v + toLight);
    vec3 highlight = uSunColor * pow(max(dot(n, h), 0.0), 40.0) * 0.18 * ndl;
#ifdef TEXTURED
    vUv = aUv + uTextureOffset;
    vAmbient = vec4(color.rgb * ambient, color.a);
    vSun = color.rgb * sun;
    vHighlight = highlight;
#else
    vLit = vec4(color.rgb * ambient, color.a);
    vSunLit = color.rgb * sun + highlight;
#endif
#ifdef SHADOWS
    // The sun's projection is orthographic: no division by w.
    vShadow = (uLightViewProj * vec4(world + n * uShadowNormalOffset, 1.0)).xyz * 0.5 + 0.5;
    vShadow.z -= 0.0004;
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
}
